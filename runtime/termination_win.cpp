#include "runtime/termination.h"

#include <cstdlib>

#include "launcher/archives.h"
#include "launcher/records.h"
#include "runtime/output_capture.h"
#include "ui/messages.h"

namespace {

constexpr char kAbortMessage[] = "JVM has aborted due to an internal error.";
constexpr char kStopperThreadName[] = "Vantrel stopper thread";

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

// True (after describing and clearing it) when a Java exception is pending.
bool TakePendingException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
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
  const LauncherConfig& config = launcherConfig;
  JNIEnv* env = nullptr;
  JavaVMAttachArgs attach = {config.jniVersion, const_cast<char*>(kStopperThreadName), nullptr};
  if (config.javaVM->AttachCurrentThread(&env, &attach) != JNI_OK) {
    ShowError(config.msgCannotAttachThread.c_str());
    return false;
  }
  bool requested = false;
  jclass system = env->FindClass("java/lang/System");
  if (TakePendingException(env) || system == nullptr) {
    ShowError(config.msgClassNotFound.c_str(), "java/lang/System");
  } else {
    jmethodID exit = env->GetStaticMethodID(system, "exit", "(I)V");
    if (TakePendingException(env) || exit == nullptr) {
      ShowError(config.msgMethodNotFound.c_str(), "exit(int)");
    } else {
      env->CallStaticVoidMethod(system, exit, 0);
      // Reached only when the exit was refused, or the hooks are not in place.
      if (TakePendingException(env)) {
        ShowError(config.msgInvokeFailed.c_str(), "exit(int)");
      } else {
        requested = true;
      }
    }
  }
  config.javaVM->DetachCurrentThread();
  return requested;
}
