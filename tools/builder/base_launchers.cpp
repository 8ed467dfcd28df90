#include "tools/builder/base_launchers.h"

#include <system_error>

#include "tools/builder/build_error.h"
#include "tools/builder/file_io.h"
#include "tools/builder/pe_image.h"
#include "tools/builder/resources.h"
#include "tools/builder/version_info.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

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

fs::path BuilderDirectory(const char* argv0) {
  std::error_code error;
#ifdef _WIN32
  (void)argv0;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  fs::path self(buffer);
#else
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    // Without /proc: the command's own path, when it was started by one.
    std::string text = argv0 ? argv0 : "";
    if (text.find('/') == std::string::npos) return {};
    self = fs::absolute(text, error);
    if (error) return {};
  }
#endif
  return self.parent_path();
}

BaseLauncherSearch FindBaseLauncher(const fs::path& builderDirectory, const std::string& arch) {
  BaseLauncherSearch search;
  if (builderDirectory.empty()) {
    search.looked.push_back("nowhere (the builder's own location is unknown)");
    return search;
  }
  fs::path here = builderDirectory.lexically_normal();
  std::vector<fs::path> candidates;
  fs::path tree = here.parent_path();
  if (IsBuildTree(tree)) {
    if (tree.filename() == "host-builder" && IsBuildTree(tree.parent_path())) tree = tree.parent_path();
    candidates.push_back(tree / "bin" / kBaseName);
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
    for (const auto& [name, value] : info->strings) {
      if (name == "FileVersion" && !value.empty()) return value;
    }
    return FormatVersionNumber(info->fileVersion);
  } catch (const BuildError& error) {
    return error.what();
  }
}
