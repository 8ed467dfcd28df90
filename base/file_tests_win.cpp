#include "base/file_tests.h"

#include "base/windows_api.h"

#include <cstdio>
#include <cstring>

int GetPathKind(const char* path) {
  if (std::strchr(path, '%') != nullptr) return 0;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

bool IsFileMissing(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return true;
  std::fclose(file);
  return false;
}
