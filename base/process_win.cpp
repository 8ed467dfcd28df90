#include "base/process.h"

#include "base/path_list.h"

bool ReadLauncherPath(char (&path)[MAX_PATH]) {
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0) return false;
  if (length >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

bool ReadCurrentDirectory(char (&directory)[kDirectoryBufferSize]) {
  DWORD length = GetCurrentDirectoryA(kDirectoryBufferSize, directory);
  if (length >= kDirectoryBufferSize) {
    directory[0] = '\0';
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return length != 0;
}

bool EnterExecutableDirectory(std::string* failed) {
  char path[MAX_PATH];
  if (!ReadLauncherPath(path)) {
    *failed = "CURRENT_EXE";
    return false;
  }
  CutToDirectory(path);
  if (!SetCurrentDirectoryA(path)) {
    *failed = path;
    return false;
  }
  return true;
}

bool IsConsoleSubsystem() {
  // The loaded image's own headers; the builder sets the field.
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}
