#include "runtime/start_directory.h"

#include "base/process.h"
#include "base/windows_api.h"
#include "config/configuration.h"
#include "ui/messages.h"

namespace {

// The directory the launcher started in, for restore-start-directory and a
// restart; empty when it was longer than the system's path limit. Written by
// the main thread before any other thread starts.
std::string startDirectory;

}  // namespace

bool SaveStartDirectory() {
  char directory[kPathBufferSize];
  if (TryReadCurrentDirectory(directory)) {
    startDirectory = directory;
    return true;
  }
  // Too long for the system's path limit: kept empty rather than cut into
  // another path. Only a return to it needs it, and that is refused then.
  startDirectory.clear();
  if (GetLastError() == ERROR_FILENAME_EXCED_RANGE) return true;
  ReportFileAccessFailure(nullptr, "CURRENT_DIR");
  return false;
}

const std::string& StartDirectory() { return startDirectory; }

bool ChangeWorkingDirectory(bool early) {
  const LauncherConfig& config = launcherConfig;
  const char* target = config.workingDirectory.c_str();
  if (!early && config.restoreStartDirectory) {
    target = startDirectory.c_str();
    if (*target == '\0') {
      // Left empty at start-up: longer than the system's path limit.
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      ShowErrorWithReason(config.msgFileAccess.c_str(), "CURRENT_DIR");
      return false;
    }
  } else if (config.workingDirectory.empty()) {
    return true;
  }
  if (SetCurrentDirectoryA(target)) return true;
  ShowErrorWithReason(config.msgFileAccess.c_str(), target);
  return false;
}
