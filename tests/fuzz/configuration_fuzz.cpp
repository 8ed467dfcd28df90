// vantrel-build's configuration reader: the input is the TOML file, read
// with every value check, beside a directory that holds an archive, a
// splash bitmap and an icon for the file settings to name. What it accepts
// is written into a launcher's resources as a build does. An input that
// breaks a check of the TOML library is a finding in a hunting run (see
// below).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/builder_fuzz.h"
#include "tools/builder/manifest.h"
#include "tools/builder/string_table.h"
#include "tools/builder/version_info.h"

namespace {

void Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) FuzzFinding("cannot write the fuzz target's files");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A scratch directory of this process with the files a configuration may
// name, removed when the process exits.
struct Scratch {
  std::filesystem::path path;
  Scratch() : path(std::filesystem::temp_directory_path() / ("vantrel-fuzz-config-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
    Write(path / "app.jar", {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Write(path / "lib.zip", {});
    // A 1x1 24-bit bitmap and a 1x1 icon holding it.
    std::vector<std::uint8_t> info = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    bmp.insert(bmp.end(), info.begin(), info.end());
    bmp.insert(bmp.end(), {0, 0, 255, 0});
    Write(path / "splash.bmp", bmp);
    std::vector<std::uint8_t> image = info;
    image[8] = 2;  // height of colour and mask
    image.insert(image.end(), {0, 0, 255, 0, 0, 0, 0, 0});
    std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 24, 0,
                                     static_cast<std::uint8_t>(image.size()), 0, 0, 0, 22, 0, 0, 0};
    ico.insert(ico.end(), image.begin(), image.end());
    Write(path / "app.ico", ico);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& Directory() {
  static Scratch scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::path file = Directory() / "app.toml";
  Write(file, std::vector<std::uint8_t>(data, data + size));
  LauncherConfiguration configuration;
  try {
    configuration = ReadConfigurationFile(file);
  } catch (const LibraryCheckError& error) {
    // A check of the TOML library that the input broke: one clean error for
    // the user. A hunting run (scripts/fuzz.sh sets the variable) stops at
    // each, so that every new one is seen; the corpus keeps those found
    // before as library-check-*.toml, which such a run leaves out.
    if (std::getenv("VANTREL_FUZZ_LIBRARY_CHECKS") != nullptr) {
      FuzzFinding(("the TOML library failed its check " + error.check).c_str());
    }
    return 0;
  } catch (const BuildError&) {
    return 0;
  }
  // What a build writes from it, and what --print reads back.
  std::vector<Resource> resources;
  for (std::uint16_t type : {std::uint16_t{kRtDialog}, std::uint16_t{kRtMessageTable}}) {
    Resource r;
    r.type = ResourceKey::Number(type);
    r.name = ResourceKey::Number(type == kRtDialog ? 101 : 1);
    r.data = {1};
    resources.push_back(std::move(r));
  }
  configuration.archiveResource.streamed.clear();  // the archives' contents are streamed only into files
  configuration.archiveResource.data.clear();
  VersionInfo version = configuration.version;
  const CodePage codePage = configuration.manifest.codePage;
  StringTable strings;
  for (const auto& [id, text] : configuration.strings) {
    if (!text.empty()) strings[id] = text;  // an empty string is not stored
  }
  std::vector<Resource> merged;
  try {
    merged = ApplyConfiguration(std::move(resources), configuration, "fuzz.exe");
  } catch (const BuildError&) {
    FuzzFinding("an accepted configuration cannot be written");
  }
  LauncherConfiguration back = ConfigurationFromResources(merged, "fuzz.exe");
  if (back.manifest.codePage != codePage) FuzzFinding("the written code page reads back differently");
  if (back.strings != strings) FuzzFinding("the written settings read back differently");
  if (back.version.fileVersion != version.fileVersion || back.version.productVersion != version.productVersion) {
    FuzzFinding("the written version numbers read back differently");
  }
  std::size_t k = 0;
  for (const auto& [key, value] : version.strings) {
    if (value.empty()) continue;
    if (k >= back.version.strings.size() || back.version.strings[k].second != value) {
      FuzzFinding("a written version text reads back differently");
    }
    ++k;
  }
  PrintConfiguration(back);
  return 0;
}
