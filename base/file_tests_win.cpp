/*
 * Classifies paths through their file attributes and through a trial open for reading; a path
 * holding '%' is reported as a file without being examined.
 */
#include "base/file_tests.h"

#include "base/windows_api.h"

#include <cstdio>
#include <cstring>

PathKind GetPathKind(const char* path) {
  if (std::strchr(path, '%') != nullptr) return PathKind::kFile;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kDirectory : PathKind::kFile;
}

bool IsFileMissing(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return true;
  std::fclose(file);
  return false;
}
