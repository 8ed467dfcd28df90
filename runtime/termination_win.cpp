#include "runtime/termination.h"

#include <cstdlib>

#include "launcher/archives.h"
#include "launcher/records.h"
#include "runtime/java_vm.h"
#include "runtime/output_capture.h"
#include "ui/messages.h"

namespace {

constexpr char kAbortMessage[] = "JVM has aborted due to an internal error.";

// What both hooks do before the process ends.
void FinishLauncher() {
  if (launcherState.extractedCount >= 1 && launcherState.deleteExtractedOnExit) StartCleanupChild();
  if (launcherConfig.messageMode == kWindows && launcherState.instanceMutex != nullptr) {
    CloseHandle(launcherState.instanceMutex);
  }
  if (launcherState.runningAsService && launcherState.serviceJavaRunning) {
    // The service must report its stop before the process may end.
    SetEvent(launcherState.serviceStopEvent);
    while (!launcherState.serviceStopReported) Sleep(100);
  }
}

}  // namespace

void JNICALL ExitHook(jint code) noexcept {
  if (launcherState.consoleHook != nullptr) UnhookWindowsHookEx(launcherState.consoleHook);
  FinishLauncher();
  std::exit(code);
}

void JNICALL AbortHook() noexcept {
  ShowErrorWithCapturedOutput(kAbortMessage);
  FinishLauncher();
  std::abort();
}

BOOL WINAPI ConsoleControlHandler(DWORD controlType) noexcept {
  return controlType == CTRL_LOGOFF_EVENT ? TRUE : FALSE;
}

bool RequestSystemExit() {
  return RequestJavaExit(launcherConfig.javaVM, launcherConfig.jniVersion, LauncherJavaCalls());
}
