#include "runtime/java_vm.h"

#include <cstdio>
#include <cstring>

#include "launcher/allocation.h"
#include "launcher/class_path.h"
#include "launcher/command_line.h"
#include "launcher/configuration.h"
#include "launcher/records.h"
#include "runtime/discovery.h"
#include "runtime/output_capture.h"
#include "runtime/termination.h"
#include "ui/messages.h"

namespace {

constexpr std::size_t kRuntimePathSize = 260;
constexpr int kNtPlatform = 2;  // VER_PLATFORM_WIN32_NT

bool ReadPlatform() {
  OSVERSIONINFOEXA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
    version = {};
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
      ShowErrorWithReason(internal_error::kVersion);
      return false;
    }
  }
  launcherState.legacyPlatform = version.dwPlatformId != kNtPlatform;
  return true;
}

void ReopenStandardStreamsOnConsole() {
  std::freopen("CONIN$", "r", stdin);
  std::freopen("CONOUT$", "a", stdout);
  std::freopen("CONOUT$", "a", stderr);
}

// Stops at the first top-level window titled exactly like the console and
// hides it. lParam: the title; its first byte is cleared once found.
BOOL CALLBACK HideMarkedConsole(HWND window, LPARAM lParam) noexcept {
  char* marker = reinterpret_cast<char*>(lParam);
  char text[1024];
  if (GetWindowTextA(window, text, sizeof text) > 0 && std::strcmp(text, marker) == 0) {
    ShowWindow(window, SW_HIDE);
    ShowWindowAsync(window, SW_HIDE);
    marker[0] = '\0';
    return FALSE;
  }
  return TRUE;
}

// On the legacy platform the console is the only place the VM's output can be
// caught, but it must never show: it is made while the desktop is frozen,
// found by a title unique to this process, and hidden before the desktop
// draws again.
bool MakeHiddenConsole() {
  if (!LockWindowUpdate(GetDesktopWindow())) {
    ShowErrorWithReason(internal_error::kLockDesktop);
    return false;
  }
  AllocConsole();
  char title[32];
  wsprintfA(title, "vtc%u", static_cast<unsigned>(GetCurrentProcessId()));
  if (!SetConsoleTitleA(title)) {
    DWORD error = GetLastError();
    LockWindowUpdate(nullptr);
    SetLastError(error);
    ShowErrorWithReason(internal_error::kConsoleTitle);
    return false;
  }
  // The console's window takes the title a little later; on a busy machine
  // that can take longer than one 50 ms pause, so it is looked for again for
  // up to two seconds.
  for (int attempt = 0; attempt < 40 && title[0] != '\0'; ++attempt) {
    Sleep(50);
    EnumWindows(HideMarkedConsole, reinterpret_cast<LPARAM>(title));
  }
  if (title[0] != '\0') {
    DWORD error = GetLastError();
    LockWindowUpdate(nullptr);
    SetLastError(error);
    ShowErrorWithReason(internal_error::kFindConsoleWindow);
    return false;
  }
  LockWindowUpdate(nullptr);
  ReopenStandardStreamsOnConsole();
  return true;
}

// Lets the console go once a message loop of the process takes WM_QUIT.
LRESULT CALLBACK ConsoleReleaseHook(int code, WPARAM wParam, LPARAM lParam) noexcept {
  if (code >= 0 && wParam == PM_REMOVE && reinterpret_cast<const MSG*>(lParam)->message == WM_QUIT) FreeConsole();
  return CallNextHookEx(launcherState.consoleHook, code, wParam, lParam);
}

bool PrepareConsole() {
  const LauncherConfig& config = launcherConfig;
  LauncherState& state = launcherState;
  bool windowed = config.messageMode == kWindows;
  bool capturing = config.stdOutMode != 0 || config.stdErrMode != 0;
  if (windowed && !capturing && state.showConsole) {
    AllocConsole();
    ReopenStandardStreamsOnConsole();
  }
  if ((windowed && capturing) || state.runningAsService) {
    if (windowed && state.legacyPlatform) {
      if (!MakeHiddenConsole()) return false;
    } else if (config.messageMode == kConsole) {
      AllocConsole();
      ReopenStandardStreamsOnConsole();
    }
  }
  if (windowed && state.legacyPlatform) {
    state.consoleHook = SetWindowsHookExA(WH_GETMESSAGE, ConsoleReleaseHook, nullptr, 0);
  }
  return true;
}

// Loads the runtime at launcherConfig.jvmPath and takes its two entry points.
bool LoadJavaRuntime() {
  LauncherConfig& config = launcherConfig;
  // Its own DLLs lie beside it (bin, bin\server): make them findable as for
  // a configured runtime, whichever step found this one.
  ExtendPath();
  // Held until StopJavaVM or the end of the process.
  config.jvmLibrary = LoadLibraryA(config.jvmPath.c_str());
  if (config.jvmLibrary == nullptr) {
    ShowError(config.msgCannotLoadJvm.c_str(), config.jvmPath.c_str());
    return false;
  }
  config.createJavaVM = reinterpret_cast<CreateJavaVMFunction>(
      reinterpret_cast<void*>(GetProcAddress(config.jvmLibrary, "JNI_CreateJavaVM")));
  config.getDefaultJavaVMInitArgs = reinterpret_cast<GetDefaultJavaVMInitArgsFunction>(
      reinterpret_cast<void*>(GetProcAddress(config.jvmLibrary, "JNI_GetDefaultJavaVMInitArgs")));
  if (config.createJavaVM == nullptr || config.getDefaultJavaVMInitArgs == nullptr) {
    ShowError(config.msgNoJniInterfaces.c_str(), config.jvmPath.c_str());
    return false;
  }
  return true;
}

bool CreateJavaVM() {
  LauncherConfig& config = launcherConfig;
  // The tokens and the array live for the rest of the process.
  int count = 0;
  char** tokens = nullptr;
  SplitCommandLine(config.jvmOptions.c_str(), &count, &tokens, false);
  bool hooks = config.messageMode == kWindows || launcherState.runningAsService;
  int total = count + (hooks ? 3 : 0);
  JavaVMOption* options = nullptr;
  if (total > 0) {
    options = static_cast<JavaVMOption*>(AllocateZeroed(total, sizeof(JavaVMOption)));
    for (int i = 0; i < count; ++i) options[i].optionString = tokens[i];
    // The runtime reads options in order: its complaint about a bad configured
    // option comes before the hooks exist and goes to standard error.
    if (hooks) {
      options[count] = {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(VfprintfHook)};
      options[count + 1] = {const_cast<char*>("abort"), reinterpret_cast<void*>(AbortHook)};
      options[count + 2] = {const_cast<char*>("exit"), reinterpret_cast<void*>(ExitHook)};
    }
  }
  JavaVMInitArgs arguments = {JNI_VERSION_1_2, total, options, JNI_FALSE};
  jint result = config.createJavaVM(&config.javaVM, reinterpret_cast<void**>(&config.jniEnv), &arguments);
  if (result != JNI_OK) {
    ShowErrorWithCapturedOutput(config.msgCannotCreateVm.c_str(), config.jvmPath.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool ChangeWorkingDirectory(bool early) {
  const LauncherConfig& config = launcherConfig;
  const char* target = config.workingDirectory.c_str();
  if (!early && launcherState.restoreStartDirectory) {
    target = config.startDirectory;
  } else if (config.workingDirectory.empty()) {
    return true;
  }
  if (SetCurrentDirectoryA(target)) return true;
  ShowErrorWithReason(config.msgFileAccess.c_str(), target);
  return false;
}

bool StartJavaVM() {
  LauncherConfig& config = launcherConfig;
  LauncherState& state = launcherState;
  if (!ReadPlatform()) return false;
  if ((config.messageMode != kConsole || state.runningAsService) && !state.legacyPlatform) {
    InitializeCriticalSection(&config.capturedOutputLock);
  }
  if (!PrepareConsole()) return false;
  if (state.changeDirectoryEarly && !ChangeWorkingDirectory(true)) return false;

  char runtimePath[kRuntimePathSize] = {};
  if (!FindJavaRuntime(runtimePath, sizeof runtimePath)) {
    ShowError(config.msgJavaVersionMissing.c_str());
    return false;
  }
  config.jvmPath = runtimePath;
  if (!LoadJavaRuntime()) return false;
  if (!BuildClassPathOption()) return false;
  return CreateJavaVM();
}

// Running the main class is not part of this build yet: it says so and
// fails, so that no launch is reported as a success.
bool RunMainClass(int, char**, bool) {
  ShowError("Cannot start the Java application: this build of the launcher cannot run its main class yet.");
  return false;
}

void StopJavaVM() {
  LauncherConfig& config = launcherConfig;
  config.javaVM->DetachCurrentThread();
  config.javaVM->DestroyJavaVM();
  FreeLibrary(config.jvmLibrary);
}
