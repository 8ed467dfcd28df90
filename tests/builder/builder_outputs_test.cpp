// End-to-end tests of the files vantrel-build reads and writes: size limits,
// permissions, links, depfiles as make and ninja read them, and nothing left
// behind by a command that fails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "tests/builder/builder_fixture.h"

namespace {

// Sets a file's last-write time well after anything the test has written.
void MakeNewer(const fs::path& path) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

unsigned Mode(const fs::path& path) {
  return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

class BuilderOutputTest : public BuilderTest {
 protected:
  // A configuration that embeds an archive, a splash bitmap and an icon, in `directory`.
  fs::path WriteConfigurationWithFiles(const fs::path& directory) {
    fs::create_directories(directory);
    Spit(directory / "app.jar", "PK archive");
    fs::copy_file(kSource / "resources/splash.bmp", directory / "splash.bmp");
    fs::copy_file(kSource / "resources/vantrel.ico", directory / "app.ico");
    Spit(directory / "app.toml",
         "main-class = \"a.Main\"\nicon = \"app.ico\"\n[archives]\nfiles = [\"app.jar\"]\n"
         "[splash]\nbitmap = \"splash.bmp\"\n");
    return directory / "app.toml";
  }
};

// A file is measured before it is read: one far larger than any real input
// costs neither memory nor time, and the message names the limit.
TEST_F(BuilderOutputTest, FilesBeyondTheirSizeLimitAreRefusedUnread) {
  fs::copy_file(kSource / "resources/vantrel.ico", dir_ / "huge.ico");
  fs::resize_file(dir_ / "huge.ico", std::uintmax_t{100} << 20);  // sparse: the test writes no 100 MB
  fs::copy_file(kSource / "resources/splash.bmp", dir_ / "huge.bmp");
  fs::resize_file(dir_ / "huge.bmp", std::uintmax_t{100} << 20);
  Spit(dir_ / "big.toml", "main-class = \"a.Main\"\n");
  fs::resize_file(dir_ / "big.toml", (std::uintmax_t{16} << 20) + 1);
  fs::copy_file(Base("i686"), dir_ / "huge.exe");
  fs::resize_file(dir_ / "huge.exe", std::uintmax_t{5} << 30);
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n");
  struct Case {
    std::string toml;
    fs::path launcher;
    std::string message;
  };
  const Case cases[] = {
      {"main-class = \"a.Main\"\nicon = \"huge.ico\"\n", Base("i686"),
       "{}/huge.ico: is larger than 64 MB, the most an icon may be"},
      {"main-class = \"a.Main\"\n[splash]\nbitmap = \"huge.bmp\"\n", Base("i686"),
       "{}/huge.bmp: is larger than 64 MB, the most a splash bitmap may be"},
      {"", Base("i686"), "{}/big.toml: is larger than 16 MB, the most a configuration file may be"},
      {"main-class = \"a.Main\"\n", dir_ / "huge.exe", "{}/huge.exe: is larger than 2 GB, the most a launcher may be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    fs::path toml = dir_ / "big.toml";
    if (!c.toml.empty()) {
      Spit(dir_ / "app.toml", c.toml);
      toml = dir_ / "app.toml";
    }
    Result r = Build(c.launcher, toml, dir_ / "out.exe");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vantrel-build: " + InDirectory(c.message) + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
  }
  Result r = Builder("--print '" + (dir_ / "huge.exe").string() + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, InDirectory("vantrel-build: {}/huge.exe: is larger than 2 GB, the most a launcher may be\n"));
}

// As a compiler or linker makes them: the launcher 0777 and every other file
// 0666, less the umask. An output that is a link keeps being one: the file
// it leads to gets the new contents.
TEST_F(BuilderOutputTest, OutputsGetTheUmasksPermissionsAndLinksAreWrittenThrough) {
  fs::path toml = WriteConfigurationWithFiles(dir_ / "src");
  for (unsigned umask : {077u, 022u, 002u}) {
    SCOPED_TRACE(umask);
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "umask %03o && ", umask);
    Result r = Shell(prefix + ("'" + kBuilder + "' --launcher '" + Base("i686").string() + "' --config '" +
                               toml.string() + "' --output out.exe --depfile out.exe.d"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Mode(dir_ / "out.exe"), 0777u & ~umask);
    EXPECT_EQ(Mode(dir_ / "out.exe.d"), 0666u & ~umask);
    r = Shell(prefix + ("'" + kBuilder + "' --print out.exe --extract extracted"));
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* file : {"app.jar", "splash.bmp", "icon.ico"}) {
      EXPECT_EQ(Mode(dir_ / "extracted" / file), 0666u & ~umask) << file;
    }
    fs::remove_all(dir_ / "extracted");
    fs::remove(dir_ / "out.exe");
    fs::remove(dir_ / "out.exe.d");
  }

  fs::create_directories(dir_ / "release");
  Spit(dir_ / "release/app.exe", "an older build");
  fs::create_symlink("release/app.exe", dir_ / "out.exe");
  fs::create_symlink(dir_ / "release/app.exe.d", dir_ / "out.exe.d");  // not there yet
  Result r = Builder("--launcher '" + Base("i686").string() + "' --config '" + toml.string() +
                     "' --output out.exe --depfile out.exe.d");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "out.exe"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "out.exe.d"));
  EXPECT_EQ(Slurp(dir_ / "release/app.exe").substr(0, 2), "MZ");
  EXPECT_EQ(Slurp(dir_ / "release/app.exe.d").substr(0, 9), "out.exe: ");
}

// Make and ninja read the depfile back as the very files the build read,
// whatever their names hold: blanks, '#', '$', ':' and backslashes, one of
// them right before a blank.
TEST_F(BuilderOutputTest, DepfilesAreReadByMakeAndNinjaAsTheFilesTheBuildRead) {
  const fs::path source = dir_ / "in put #1 $HOME:x\\ y k\\l";
  fs::path toml = WriteConfigurationWithFiles(source);
  fs::copy_file(Base("i686"), source / "base.exe");
  const std::vector<std::string> inputs = {(source / "base.exe").string(), toml.string(), (source / "app.jar").string(),
                                           (source / "splash.bmp").string(), (source / "app.ico").string()};
  // The command as a shell reads it, with each '$' doubled for make and ninja.
  auto command = [&](const std::string& output) {
    std::string line = "'" + kBuilder + "' --launcher '" + inputs[0] + "' --config '" + toml.string() + "' --output '" +
                       output + "' --depfile '" + output + ".d'";
    std::string escaped;
    for (char c : line) escaped += c == '$' ? std::string("$$") : std::string(1, c);
    return escaped;
  };

  // With a blank in the target's name too.
  fs::create_directories(dir_ / "ninja");
  Spit(dir_ / "ninja/build.ninja", "rule configure\n  command = " + command("out put.exe") +
                                       "\n  depfile = out put.exe.d\n  deps = gcc\nbuild out$ put.exe: configure\n");
  Result r = Shell("cd ninja && ninja");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  r = Shell("cd ninja && ninja -t deps");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < r.out.size();) {
    std::size_t end = r.out.find('\n', at);
    lines.push_back(r.out.substr(at, end - at));
    at = end == std::string::npos ? r.out.size() : end + 1;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("out put.exe: #deps 5, deps mtime ", 0), 0u) << r.out;
  std::vector<std::string> wanted = {lines[0]};
  for (const std::string& input : inputs) wanted.push_back("    " + input);
  wanted.push_back("");
  EXPECT_EQ(lines, wanted);
  r = Shell("cd ninja && ninja");
  EXPECT_EQ(r.out, "ninja: no work to do.\n");

  // Make after ninja: the inputs are made newer one by one.
  fs::create_directories(dir_ / "make");
  Spit(dir_ / "make/Makefile", "out.exe:\n\t" + command("out.exe") + "\n-include out.exe.d\n");
  const std::string make = "cd make && env -u MAKEFLAGS -u MAKELEVEL make";
  r = Shell(make);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  r = Shell(make);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out + r.err, "make: 'out.exe' is up to date.\n");
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    MakeNewer(input);
    r = Shell(make);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("--output 'out.exe'"), std::string::npos) << r.out;
  }

  // A name no depfile can hold is refused, with nothing written.
  r = Builder("--launcher '" + inputs[0] + "' --config '" + toml.string() + "' --output 'line\nbreak.exe' --depfile out.d");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vantrel-build: line\nbreak.exe: a file name that a depfile cannot hold (a line break or a final "
                   "backslash)\n");
  EXPECT_FALSE(fs::exists(dir_ / "line\nbreak.exe"));
}

// Every output of a command is put in place only when all of them are
// complete: a depfile that cannot be written leaves no launcher, and
// --extract leaves no files when the configuration cannot be printed.
TEST_F(BuilderOutputTest, FailuresLeaveNoOutputBehind) {
  fs::path toml = WriteConfigurationWithFiles(dir_ / "src");
  const std::string build = "--launcher '" + Base("i686").string() + "' --config '" + toml.string() + "' --output out.exe";
  Result r = Builder(build + " --depfile missing/out.exe.d");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vantrel-build: missing/out.exe.d: cannot create: the directory missing does not exist\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.exe"));

  ASSERT_EQ(Builder(build).code, 0);
  fs::create_directories(dir_ / "extracted");
  r = Shell("( '" + kBuilder + "' --print out.exe --extract extracted >/dev/full )");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vantrel-build: cannot write the configuration to standard output\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "extracted"));
  // No temporary file either.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"extracted", "out.exe", "src"}));
}

}  // namespace
