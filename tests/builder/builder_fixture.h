// The fixture of the end-to-end tests of vantrel-build: the real command
// line against stand-in launchers linked with the launcher's own resource
// scripts, in a fresh directory per test.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/builder/file_io.h"

namespace fs = std::filesystem;

// Each test file has its own copy.
namespace {


const std::string kBuilder = VANTREL_BUILDER;
const fs::path kFixtures = VANTREL_FIXTURES;
const fs::path kSource = VANTREL_SOURCE_DIR;
const char* const kArchitectures[] = {"i686", "x86_64"};

struct Result {
  int code = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& path) {
  std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

void Spit(const fs::path& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel-builder-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell command line in the test directory.
  Result Shell(const std::string& command) {
    std::string line = "cd '" + dir_.string() + "' && " + command + " >'" + (dir_ / ".out").string() + "' 2>'" +
                       (dir_ / ".err").string() + "'";
    int status = std::system(line.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(dir_ / ".out");
    r.err = Slurp(dir_ / ".err");
    fs::remove(dir_ / ".out");
    fs::remove(dir_ / ".err");
    return r;
  }
  Result Builder(const std::string& arguments) { return Shell("'" + kBuilder + "' " + arguments); }
  Result Build(const fs::path& base, const fs::path& toml, const fs::path& output) {
    return Builder("--launcher '" + base.string() + "' --config '" + toml.string() + "' --output '" + output.string() + "'");
  }
  // Prints `launcher` with its files extracted into `directory`, saving the TOML there.
  fs::path PrintTo(const fs::path& launcher, const fs::path& directory) {
    fs::create_directories(directory);
    Result r = Builder("--print '" + launcher.string() + "' --extract '" + directory.string() + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    Spit(directory / "app.toml", r.out);
    return directory / "app.toml";
  }
  static fs::path Base(const char* arch) { return kFixtures / (std::string("base-") + arch + ".exe"); }

  // A configuration that sets something in every part, with two archives.
  fs::path WriteRichConfiguration() {
    fs::create_directories(dir_ / "src/lib");
    Spit(dir_ / "src/lib/app.jar", "PK\x03\x04 first archive");
    Spit(dir_ / "src/extra.ZIP", std::string("PK\x05\x06\0\0 second", 13));
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456700}};
    utimensat(AT_FDCWD, (dir_ / "src/lib/app.jar").c_str(), times, 0);
    fs::copy_file(kSource / "resources/splash.bmp", dir_ / "src/splash.bmp");
    fs::copy_file(kSource / "resources/vantrel.ico", dir_ / "src/app.ico");
    Spit(dir_ / "src/app.toml", R"(main-class = "com.example.app.Main"
class-path = "app.jar;lib"
jvm-options = "-Xmx512m -Dname=\"a b\""
java9-options = "--add-opens=java.base/java.lang=ALL-UNNAMED \"-Dname=c d\""
max-heap-percent = 40
initial-heap-percent = 100
max-heap-32bit-mb = 900
jvm-max-version = "11.0"
priority = "idle"
stdout-mode = "file"
stderr-mode = 0
ini-file = "app.ini"
on-second-start = "forward"
forward-method = "com.example.app.Main.secondStart"
instance-id = "Example.App Ünïcode"
app-user-model-id = "Example.App.Ünïcode"
argument-rules = "classic"
icon = "app.ico"
[archives]
files = ["lib/app.jar", "extra.ZIP"]
extraction = "subdirectory"
delete-on-exit = true
[splash]
bitmap = "splash.bmp"
title = "Starting…"
seconds = 3
[service]
name = "ExampleService"
description = "Runs the example"
dependencies = "Tcpip;Dnscache"
manual-start = true
[messages]
class-not-found = "Clase «%s» no encontrada: 100%% seguro\nsegunda línea"
[version]
product-name = "Example ✓"
file-version = "2.5"
company-name = "Example Ltd."
[manifest]
execution-level = "requireAdministrator"
dpi-awareness = "system"
)");
    return dir_ / "src/app.toml";
  }

  // `text` with {} standing for the test directory.
  std::string InDirectory(std::string text) const {
    for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, dir_.string());
    return text;
  }

  // Building from `toml` (saved as app.toml) fails with exit status 1, the one
  // line "vantrel-build: `message`" on standard error and no output file.
  void ExpectRefused(const std::string& toml, const std::string& message) {
    SCOPED_TRACE(toml);
    Spit(dir_ / "app.toml", toml);
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vantrel-build: " + InDirectory(message) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
  }

  fs::path dir_;
};

}  // namespace
