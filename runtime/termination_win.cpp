#include "runtime/termination.h"

#include <cstdlib>

#include "archives/archives.h"
#include "base/log.h"
#include "runtime/java_runtime.h"
#include "runtime/output_capture.h"
#include "runtime/restart.h"
#include "ui/messages.h"
#include "ui/single_instance.h"

namespace {

constexpr char kAbortMessage[] = "JVM has aborted due to an internal error.";

// Set once by the main thread before the VM exists.
void (*beforeExit)() = nullptr;

// What both hooks do before the process ends. A service reports its stop
// first, and schedules the clean-up itself as it does so.
void FinishLauncher() {
  if (beforeExit != nullptr) beforeExit();
  ScheduleArchiveRemoval();
  if (messageTarget.mode == MessageMode::kWindows) ReleaseSingleInstanceMutex();
}

}  // namespace

void SetBeforeExit(void (*action)()) { beforeExit = action; }

void JNICALL ExitHook(jint code) noexcept {
  if (javaRuntime.consoleHook != nullptr) UnhookWindowsHookEx(javaRuntime.consoleHook);
  LogFormat("System.exit(%d); exit code %d", static_cast<int>(code), static_cast<int>(code));
  FinishLauncher();
  RestartIfAsked(static_cast<std::uint32_t>(code));
  std::exit(code);
}

void JNICALL AbortHook() noexcept {
  // A VM that aborts while it starts may have said why on the standard
  // streams the launcher captures then: all of it is read first.
  EndRuntimeErrorCapture(false);
  ShowErrorWithCapturedOutput(kAbortMessage);
  Log("the Java VM aborted; exit code 3");
  FinishLauncher();
  std::abort();
}

BOOL WINAPI ConsoleControlHandler(DWORD controlType) noexcept {
  return controlType == CTRL_LOGOFF_EVENT ? TRUE : FALSE;
}
