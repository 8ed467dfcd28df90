/*
 * Finds the prebuilt base launcher for an architecture and reads a launcher's version text.
 * FindBaseLauncher decides from the builder's parent directory whether it runs inside a CMake
 * build tree or an installed layout, then tries candidate paths in order. Each rejected candidate
 * is recorded in `looked` with its reason. The first regular file whose PE bitness matches the
 * architecture becomes `found`. LauncherVersion reports any failure as returned text instead of
 * throwing.
 */
#include "tools/builder/base_launchers.h"

#include <system_error>

#include "tools/builder/build_error.h"
#include "tools/builder/file_io.h"
#include "tools/builder/pe_image.h"
#include "tools/builder/resources.h"
#include "tools/builder/version_info.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kBaseName[] = "vantrel-base.exe";

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A build tree is recognised by its CMake cache.
bool IsBuildTree(const fs::path& directory) { return IsFile(directory / "CMakeCache.txt"); }

}  // namespace

bool IsKnownArchitecture(const std::string& arch) { return arch == "i686" || arch == "x86_64"; }
bool Is64BitArchitecture(const std::string& arch) { return arch == "x86_64"; }

fs::path BuilderDirectory(const char* argv0) { return ThisExecutable(argv0).parent_path(); }

BaseLauncherSearch FindBaseLauncher(const fs::path& builderDirectory, const std::string& arch) {
  BaseLauncherSearch search;
  // An unknown location yields no candidates and a single note in `looked`, with `found` left
  // empty.
  if (builderDirectory.empty()) {
    search.looked.push_back("nowhere (the builder's own location is unknown)");
    return search;
  }
  fs::path here = builderDirectory.lexically_normal();
  std::vector<fs::path> candidates;
  fs::path tree = here.parent_path();
  if (IsBuildTree(tree)) {
    // A builder inside a host-builder tree nested in another build tree looks in the outer tree's
    // bin instead.
    if (tree.filename() == "host-builder" && IsBuildTree(tree.parent_path())) tree = tree.parent_path();
    candidates.push_back(tree / "bin" / kBaseName);
    // The sibling tree named after the architecture is skipped when it equals the first candidate.
    // For example, tree ".../x86_64" with arch x86_64 gives the same path, so it is not listed
    // twice.
    fs::path sibling = tree.parent_path() / arch / "bin" / kBaseName;
    if (sibling != candidates.back()) candidates.push_back(sibling);
  } else {
    candidates.push_back(tree / "share" / "vantrel" / arch / kBaseName);
  }
  for (const fs::path& candidate : candidates) {
    std::string place = PathText(candidate);
    if (!IsFile(candidate)) {
      search.looked.push_back(place);
      continue;
    }
    try {
      PeImage image(ReadWholeFile(candidate), place);
      // A wrong-bitness file is noted and skipped; with arch i686, a 64-bit image is recorded with
      // " (64-bit)".
      if (image.Is64() != Is64BitArchitecture(arch)) {
        search.looked.push_back(place + (image.Is64() ? " (64-bit)" : " (32-bit)"));
        continue;
      }
    } catch (const BuildError&) {
      search.looked.push_back(place + " (unreadable)");
      continue;
    }
    search.found = candidate;
    break;
  }
  return search;
}

std::string LauncherVersion(const fs::path& launcher) {
  try {
    PeImage image(ReadWholeFile(launcher), PathText(launcher));
    std::vector<Resource> resources = image.ReadResources();
    const Resource* resource = FindResource(resources, kRtVersion, 1);
    std::optional<VersionInfo> info = resource ? ReadVersionResource(resource->data) : std::nullopt;
    if (!info) return "no version information";
    // A non-empty FileVersion string takes precedence over the numeric file version.
    for (const auto& [name, value] : info->strings) {
      if (name == "FileVersion" && !value.empty()) return value;
    }
    return FormatVersionNumber(info->fileVersion);
  } catch (const BuildError& error) {
    return error.what();
  }
}
