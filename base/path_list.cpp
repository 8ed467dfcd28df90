#include "base/path_list.h"

#include <cstring>

void AppendRuntimeDirectories(std::string& pathValue, std::string_view runtimePath, std::size_t limit) {
  std::string extended = pathValue;
  if (!extended.empty() && extended.back() != ';') extended += ';';
  // Every backslash from the end down to index 1 ends one parent directory;
  // index 0 is never a cut point.
  for (std::size_t i = runtimePath.size(); i-- > 1;) {
    if (runtimePath[i] != '\\') continue;
    if (extended.size() + i + 1 > limit) break;
    extended.append(runtimePath.substr(0, i));
    extended += ';';
  }
  if (extended.size() <= limit) pathValue = std::move(extended);
}

void CutToDirectory(char* path) {
  char* lastBackslash = std::strrchr(path, '\\');
  if (lastBackslash == nullptr) return;
  bool driveRoot = lastBackslash == path + 2 && path[1] == ':';
  lastBackslash[driveRoot ? 1 : 0] = '\0';
}
