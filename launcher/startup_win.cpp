#include "launcher/startup.h"

#include <string>

#include "launcher/config_ids.h"
#include "launcher/configuration.h"
#include "launcher/path_list.h"
#include "launcher/records.h"
#include "ui/messages.h"

namespace {

// Reports the last error with the file-access message; null loads it from
// the string table, without changing the error being reported.
void ReportFileAccessFailure(const char* fileAccessMessage, const char* what) {
  std::string loaded;
  if (fileAccessMessage == nullptr) {
    DWORD error = GetLastError();
    loaded = LoadConfigString(nullptr, config_id::kMsgFileAccess);
    fileAccessMessage = loaded.c_str();
    SetLastError(error);
  }
  ShowErrorWithReason(fileAccessMessage, what);
}

}  // namespace

bool SaveStartDirectory() {
  DWORD length = GetCurrentDirectoryA(sizeof launcherConfig.startDirectory, launcherConfig.startDirectory);
  // Windows gives the size it needs; Wine fails with ERROR_FILENAME_EXCED_RANGE.
  if (length >= sizeof launcherConfig.startDirectory ||
      (length == 0 && GetLastError() == ERROR_FILENAME_EXCED_RANGE)) {
    // Too long for the buffer: kept empty rather than cut into another path.
    // Only a return to it needs it, and that is refused then.
    launcherConfig.startDirectory[0] = '\0';
    return true;
  }
  if (length == 0) {
    ReportFileAccessFailure(nullptr, "CURRENT_DIR");
    return false;
  }
  return true;
}

bool ReadLauncherPath(char (&path)[MAX_PATH]) {
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0) return false;
  if (length >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

bool EnterExecutableDirectory(const char* fileAccessMessage) {
  char path[MAX_PATH];
  if (!ReadLauncherPath(path)) {
    ReportFileAccessFailure(fileAccessMessage, "CURRENT_EXE");
    return false;
  }
  CutToDirectory(path);
  if (!SetCurrentDirectoryA(path)) {
    ReportFileAccessFailure(fileAccessMessage, path);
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
