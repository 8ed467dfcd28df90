#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The unconfigured launchers (vantrel-base.exe) of the builder's own build,
// found from where the builder itself lies:
//  - installed (also the packages): PREFIX/bin/vantrel-build beside
//    PREFIX/share/vantrel/ARCH/vantrel-base.exe;
//  - in a build tree: TREE/bin/vantrel-build.exe or
//    TREE/host-builder/bin/vantrel-build; the base launcher is then
//    TREE/bin/vantrel-base.exe when it has the width asked for, else the one
//    of the sibling tree named after the architecture, TREE/../ARCH/bin/.

// "i686" or "x86_64"; the width a launcher of `arch` has.
bool IsKnownArchitecture(const std::string& arch);
bool Is64BitArchitecture(const std::string& arch);

// The directory of the running builder; empty when the system does not say.
std::filesystem::path BuilderDirectory(const char* argv0);

struct BaseLauncherSearch {
  std::optional<std::filesystem::path> found;
  std::vector<std::string> looked;  // each place looked at, and why it did not serve
};
BaseLauncherSearch FindBaseLauncher(const std::filesystem::path& builderDirectory, const std::string& arch);

// The file version a launcher's version resource gives ("0.1.0"), or why
// there is none.
std::string LauncherVersion(const std::filesystem::path& launcher);
