#include "base/path_list.h"

#include <cstring>

#include "base/ansi_text.h"

void AppendRuntimeDirectories(std::string& pathValue, std::string_view runtimePath, bool utf8, std::size_t limit) {
  std::string extended = pathValue;
  std::size_t units = Utf16Length(extended, utf8);
  if (!extended.empty() && extended.back() != ';') {
    extended += ';';
    ++units;
  }
  // Every backslash from the end down to index 1 ends one parent directory;
  // index 0 is never a cut point. A backslash is never part of a UTF-8
  // sequence, so each parent is whole characters.
  for (std::size_t i = runtimePath.size(); i-- > 1;) {
    if (runtimePath[i] != '\\') continue;
    std::string_view parent = runtimePath.substr(0, i);
    std::size_t parentUnits = Utf16Length(parent, utf8) + 1;
    if (units + parentUnits > limit) break;
    extended.append(parent);
    extended += ';';
    units += parentUnits;
  }
  if (units <= limit) pathValue = std::move(extended);
}

void CutToDirectory(char* path) {
  // A loop, not strrchr: one C runtime import fewer in the launcher.
  char* lastBackslash = nullptr;
  for (char* at = path; *at != '\0'; ++at) {
    if (*at == '\\') lastBackslash = at;
  }
  if (lastBackslash == nullptr) return;
  bool driveRoot = lastBackslash == path + 2 && path[1] == ':';
  lastBackslash[driveRoot ? 1 : 0] = '\0';
}
