#include "runtime/java_vm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <shlobj.h>

#include "base/allocation.h"
#include "base/command_line.h"
#include "base/last_error.h"
#include "base/log.h"
#include "base/log_text.h"
#include "base/process.h"
#include "base/text_buffer.h"
#include "base/unique_handle.h"
#include "base/wide_text.h"
#include "config/configuration.h"
#include "runtime/class_path.h"
#include "runtime/discovery.h"
#include "runtime/failure_reports.h"
#include "runtime/forwarding.h"
#include "runtime/heap_size.h"
#include "runtime/java_calls.h"
#include "runtime/java_runtime.h"
#include "runtime/output_capture.h"
#include "runtime/start_directory.h"
#include "runtime/termination.h"
#include "runtime/vm_options.h"
#include "ui/messages.h"

namespace {

constexpr std::size_t kRuntimePathSize = kPathBufferSize;

// The directory current when the VM was created, against which it resolved
// the relative entries of its class path; empty when it could not be read.
// Main thread (or the service's worker) only.
std::string vmCreationDirectory;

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
  javaRuntime.legacyPlatform = version.dwPlatformId != VER_PLATFORM_WIN32_NT;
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
    {
      ScopedLastError keep;
      LockWindowUpdate(nullptr);
    }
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
    {
      ScopedLastError keep;
      LockWindowUpdate(nullptr);
    }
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
  return CallNextHookEx(javaRuntime.consoleHook, code, wParam, lParam);
}

bool PrepareConsole() {
  const LauncherConfig& config = launcherConfig;
  bool windowed = messageTarget.mode == MessageMode::kWindows;
  bool capturing = config.stdOutMode != 0 || config.stdErrMode != 0;
  if (windowed && !capturing && config.showConsole) {
    AllocConsole();
    ReopenStandardStreamsOnConsole();
  }
  if ((windowed && capturing) || messageTarget.runningAsService) {
    if (windowed && javaRuntime.legacyPlatform) {
      if (!MakeHiddenConsole()) return false;
    } else if (messageTarget.mode == MessageMode::kConsole) {
      AllocConsole();
      ReopenStandardStreamsOnConsole();
    }
  }
  if (windowed && javaRuntime.legacyPlatform) {
    javaRuntime.consoleHook = SetWindowsHookExA(WH_GETMESSAGE, ConsoleReleaseHook, nullptr, 0);
  }
  return true;
}

// Loads the runtime at launcherConfig.jvmPath and takes its two entry points.
// Its own DLLs lie beside it (bin, bin\server): unless its directories are on
// PATH already (a configured path, extended while loading the configuration),
// they are made findable first, whichever step found it.
bool LoadJavaRuntime(bool directoriesOnPath) {
  const LauncherConfig& config = launcherConfig;
  JavaRuntime& runtime = javaRuntime;
  if (!directoriesOnPath) ExtendPath();
  // Held until StopJavaVM or the end of the process.
  runtime.library = LoadLibraryA(config.jvmPath.c_str());
  if (runtime.library == nullptr) {
    ShowError(config.msgCannotLoadJvm.c_str(), config.jvmPath.c_str());
    return false;
  }
  runtime.createJavaVM = reinterpret_cast<CreateJavaVMFunction>(
      reinterpret_cast<void*>(GetProcAddress(runtime.library, "JNI_CreateJavaVM")));
  runtime.getDefaultJavaVMInitArgs = reinterpret_cast<GetDefaultJavaVMInitArgsFunction>(
      reinterpret_cast<void*>(GetProcAddress(runtime.library, "JNI_GetDefaultJavaVMInitArgs")));
  if (runtime.createJavaVM == nullptr || runtime.getDefaultJavaVMInitArgs == nullptr) {
    ShowError(config.msgNoJniInterfaces.c_str(), config.jvmPath.c_str());
    return false;
  }
  return true;
}

// The machine's memory in bytes; 0 when unknown. Looked up at run time:
// Windows 95, 98 and NT 4 lack GlobalMemoryStatusEx.
std::uint64_t PhysicalMemory() {
  using MemoryStatusFunction = BOOL(WINAPI*)(MEMORYSTATUSEX*);
  auto status = reinterpret_cast<MemoryStatusFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "GlobalMemoryStatusEx")));
  MEMORYSTATUSEX memory = {};
  memory.dwLength = sizeof memory;
  return status != nullptr && status(&memory) ? memory.ullTotalPhys : 0;
}

// Appends the java9-options to jvmOptions for a runtime known to be Java 9
// or later; false when there are none to add or the version does not allow
// them (the log says why).
bool AppendJava9Options() {
  LauncherConfig& config = launcherConfig;
  if (config.java9Options.empty()) return false;
  JavaVersion version = javaRuntime.version;
  if (!IsJava9OrLater(version)) {
    if (version.major == 0) {
      Log("java9-options left out: the Java version is unknown");
    } else {
      LogFormat("java9-options left out: Java %s is older than 9", FormatJavaVersion(version).c_str());
    }
    return false;
  }
  UniqueMemory<char> expanded(ExpandVariables(config.java9Options.c_str()));
  (config.jvmOptions += ' ') += expanded.get();
  return true;
}

// Splits jvmOptions into tokens, with the heap sizes of max-heap-percent and
// initial-heap-percent added to it first, then the java9-options; the tokens
// live for the rest of the process.
int SplitVmOptions(char*** tokens) {
  LauncherConfig& config = launcherConfig;
  int count = 0;
  SplitCommandLine(config.jvmOptions.c_str(), &count, tokens, false);
  // A doubled or trailing space makes an empty token, which a runtime refuses.
  count = DropEmptyArguments(count, *tokens);
  bool added = false;
  if (config.maxHeapPercent != 0 || config.initialHeapPercent != 0) {
    // The runtime found is this process's width: the search passes over others.
    std::uint32_t cap = static_cast<std::uint32_t>(config.maxHeap32BitMb);
    HeapRequest request = {PhysicalMemory(), static_cast<std::uint32_t>(config.maxHeapPercent),
                           static_cast<std::uint32_t>(config.initialHeapPercent), sizeof(void*) == 4,
                           cap == 0 ? kDefault32BitHeapCapMb : cap};
    HeapOptions heap = ChooseHeapOptions(*tokens, count, request);
    Log("heap: ", heap.explanation.data);
    FreeTextBuffer(&heap.explanation);
    for (const char* option : {heap.maxOption, heap.initialOption}) {
      if (option[0] != '\0') {
        (config.jvmOptions += ' ') += option;
        added = true;
      }
    }
  }
  if (AppendJava9Options()) added = true;
  if (!added) return count;
  // Split again with the options added; the first split's tokens go.
  FreeArguments(count, *tokens);
  SplitCommandLine(config.jvmOptions.c_str(), &count, tokens, false);
  return DropEmptyArguments(count, *tokens);
}

bool CreateJavaVM() {
  const LauncherConfig& config = launcherConfig;
  char** tokens = nullptr;
  int count = SplitVmOptions(&tokens);
  if (LogIsOn()) {
    TextBuffer masked = {};
    AppendText(&masked, "VM options: ");
    AppendMaskedOptions(&masked, config.jvmOptions);
    Log(masked.data);
    FreeTextBuffer(&masked);
    Log("class path: ", ClassPathOfOptions(config.jvmOptions.c_str()).c_str());
    Log("main class: ", config.mainClass.c_str());
  }
  bool hooks = messageTarget.mode == MessageMode::kWindows || messageTarget.runningAsService;
  VmHooks given = {};
  if (hooks) {
    given = {reinterpret_cast<void*>(VfprintfHook), reinterpret_cast<void*>(AbortHook),
             reinterpret_cast<void*>(ExitHook)};
  } else if (config.deleteExtractedOnExit) {
    // A console launcher lets the runtime print and abort as it would, but
    // System.exit ends the process without returning here: the exit hook
    // starts the clean-up of the extracted archives first.
    given.exit = reinterpret_cast<void*>(ExitHook);
  }
  JavaVMOption* options = static_cast<JavaVMOption*>(AllocateZeroed(count + 3, sizeof(JavaVMOption)));
  int total = ArrangeVmOptions(tokens, count, given, options);
  JavaVMInitArgs arguments = {JNI_VERSION_1_2, total, options, JNI_FALSE};
  char directory[kPathBufferSize];
  if (TryReadCurrentDirectory(directory)) vmCreationDirectory = directory;
  jint result =
      javaRuntime.createJavaVM(&javaRuntime.vm, reinterpret_cast<void**>(&javaRuntime.env), &arguments);
  EndRuntimeErrorCapture(result == JNI_OK);
  if (result != JNI_OK) {
    LogFormat("JNI_CreateJavaVM refused: %d", static_cast<int>(result));
    ShowErrorWithCapturedOutput(config.msgCannotCreateVm.c_str(), config.jvmPath.c_str());
    return false;
  }
  return true;
}

// The launcher's side of its Java calls: conversion from the ANSI code page
// and reports through the message routines with the configured texts.

jchar* AnsiToUtf16(const char* text, jsize* length) {
  int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  auto* buffer = static_cast<jchar*>(AllocateZeroed(static_cast<std::size_t>(units), sizeof(jchar)));
  MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(buffer), units);
  *length = units - 1;
  return buffer;
}

void ReportJavaError(const char* format, const char* argument) {
  if (argument == nullptr) {
    ShowError(format);
  } else {
    ShowError(format, argument);
  }
}

bool EntryExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Most often a jar of the class path is missing, so the report names the
// class path the VM was given and marks the entries that are not there
// (relative ones as the VM resolved them when it was created: the directory
// may have changed since, to working-directory or the start directory).
void ReportMainClassNotFound(const char* format, const char* argument) {
  std::string report =
      FormatClassPathReport(ClassPathOfOptions(launcherConfig.jvmOptions.c_str()), vmCreationDirectory, EntryExists);
  ShowErrorWithCapturedOutputAndReport(report.c_str(), format, argument);
}

void ReportJavaErrorWithCapturedOutput(const char* format, const char* argument) {
  if (argument == nullptr) {
    ShowErrorWithCapturedOutput(format);
  } else {
    ShowErrorWithCapturedOutput(format, argument);
  }
}

// Streams in mode 2 go to the capture pipe (to the hidden console on the
// legacy platform). Any failure leaves both streams uncaptured, silently.
void RedirectToCapture(JNIEnv* env, const JavaCallPlatform& calls) {
  LauncherConfig& config = launcherConfig;
  bool outCaptured = config.stdOutMode == 2;
  bool errCaptured = config.stdErrMode == 2;
  if (!outCaptured && !errCaptured) return;
  char pipeName[kCapturePipeNameSize] = "CONOUT$";
  if (!javaRuntime.legacyPlatform && !TryOpenCapturePipe(pipeName)) {
    DiscardCapturePipe();
    config.stdOutMode = 0;
    config.stdErrMode = 0;
    return;
  }
  showErrors = false;
  bool redirected = RedirectStandardStreams(env, pipeName, outCaptured ? "setOut" : nullptr, pipeName,
                                            errCaptured ? "setErr" : nullptr, calls);
  showErrors = true;
  if (!redirected) {
    DiscardCapturePipe();
    config.stdOutMode = 0;
    config.stdErrMode = 0;
  }
}

// Console control, a visible console, files and capture, then the reader
// of the capture pipe.
bool PrepareStreams(JNIEnv* env, const JavaCallPlatform& calls) {
  const LauncherConfig& config = launcherConfig;
  bool windowed = messageTarget.mode == MessageMode::kWindows;
  if (messageTarget.runningAsService || (windowed && javaRuntime.legacyPlatform)) {
    SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
  }
  if (windowed && config.stdOutMode == 0 && config.stdErrMode == 0 && config.showConsole &&
      !RedirectStandardStreams(env, "CONOUT$", "setOut", "CONOUT$", "setErr", calls)) {
    return false;
  }
  bool outToFile = config.stdOutMode == 1;
  bool errToFile = config.stdErrMode == 1;
  if (!RedirectStandardStreams(env, config.stdOutFile.c_str(), outToFile ? "setOut" : nullptr,
                               config.stdErrFile.c_str(), errToFile ? "setErr" : nullptr, calls)) {
    return false;
  }
  if (messageTarget.mode == MessageMode::kConsole && !messageTarget.runningAsService) return true;
  RedirectToCapture(env, calls);
  if (!TryStartOutputPipeReader()) {
    ShowErrorWithReason(internal_error::kPipeReaderThread);
    return false;
  }
  return true;
}

using SpecialFolderFunction = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);

// user.dir (the directory current now), the executable's path and three
// user folders when the shell can name them.
bool PublishLauncherProperties(JNIEnv* env, const JavaCallPlatform& calls) {
  const LauncherConfig& config = launcherConfig;
  char directory[kPathBufferSize];
  if (!TryReadCurrentDirectory(directory)) {
    ShowErrorWithReason(config.msgFileAccess.c_str(), "CURRENT_DIR");
    return false;
  }
  Log("working directory: ", directory);
  if (!SetSystemProperty(env, "user.dir", directory, calls)) return false;
  char path[kPathBufferSize];
  if (!TryReadLauncherPath(path)) {
    ShowErrorWithReason(config.msgFileAccess.c_str(), "CURRENT_EXE");
    return false;
  }
  if (!SetSystemProperty(env, "vantrel.exe.path", path, calls)) return false;
  // Kept loaded: the shell library is not unloaded while the process runs.
  HMODULE shell = LoadLibraryA("SHELL32.DLL");
  auto folderPath = shell == nullptr ? nullptr
                                     : reinterpret_cast<SpecialFolderFunction>(reinterpret_cast<void*>(
                                           GetProcAddress(shell, "SHGetSpecialFolderPathW")));
  if (folderPath == nullptr) return true;
  struct Folder {
    int id;
    const char* property;
  };
  static constexpr Folder kFolders[] = {{CSIDL_APPDATA, "vantrel.csidl.appdata"},
                                        {CSIDL_LOCAL_APPDATA, "vantrel.csidl.local.appdata"},
                                        {CSIDL_PERSONAL, "vantrel.csidl.personal"}};
  for (const Folder& folder : kFolders) {
    // The wide function: the ANSI one fills at most MAX_PATH bytes, which
    // cuts a folder of MAX_PATH UTF-16 units in UTF-8.
    wchar_t folderText[MAX_PATH] = {};
    if (folderPath(nullptr, folderText, folder.id, FALSE) &&
        !SetSystemProperty(env, folder.property, AnsiFromWide(folderText).c_str(), calls)) {
      return false;
    }
  }
  return true;
}

// Splits text into the tokens it holds (none for empty text); the tokens live
// for the rest of the process.
int SplitOptions(const std::string& text, char*** tokens) {
  int count = 0;
  *tokens = nullptr;
  if (!text.empty()) SplitCommandLine(text.c_str(), &count, tokens, false);
  return count;
}

// Calls main with the static options followed by the arguments (or, with
// none, the application options).
bool CallMain(JNIEnv* env, int count, char** vector, const JavaCallPlatform& calls) {
  const LauncherConfig& config = launcherConfig;
  char** statics = nullptr;
  int staticCount = SplitOptions(config.staticOptions, &statics);
  if (count == 0) count = SplitOptions(config.appOptions, &vector);
  if (!config.mainModule.empty()) {
    return CallModuleMainMethod(env, config.mainModule.c_str(), staticCount, statics, count, vector, calls);
  }
  return CallMainMethod(env, config.mainClass.c_str(), staticCount, statics, count, vector, calls);
}

}  // namespace

JavaCallPlatform LauncherJavaCalls() {
  const LauncherConfig& config = launcherConfig;
  return {AnsiToUtf16,
          ReportJavaError,
          ReportJavaErrorWithCapturedOutput,
          ReportMainClassNotFound,
          config.msgCannotAttachThread.c_str(),
          config.msgClassNotFound.c_str(),
          config.msgMethodNotFound.c_str(),
          config.msgObjectCreationFailed.c_str(),
          config.msgStringArgumentFailed.c_str(),
          config.msgInvokeFailed.c_str()};
}

bool StartJavaVM() {
  LauncherConfig& config = launcherConfig;
  if (!ReadPlatform()) return false;
  if (!PrepareConsole()) return false;
  if (config.changeDirectoryEarly && !ChangeWorkingDirectory(true)) return false;

  char runtimePath[kRuntimePathSize] = {};
  std::string searchReport;
  if (!TryFindJavaRuntime(runtimePath, sizeof runtimePath, &searchReport)) {
    // The configured text as always, with how the search went as its details.
    ShowErrorWithDetails(searchReport.c_str(), config.msgJavaNotFound.c_str());
    return false;
  }
  bool directoriesOnPath = config.jvmPath == runtimePath;
  config.jvmPath = runtimePath;
  BeginRuntimeErrorCapture();
  if (!LoadJavaRuntime(directoriesOnPath) || !BuildClassPathOption()) {
    EndRuntimeErrorCapture(false);
    return false;
  }
  return CreateJavaVM();
}

bool RunMainClass(int count, char** vector, bool attach) {
  const LauncherConfig& config = launcherConfig;
  if (!attach && !config.changeDirectoryEarly && !ChangeWorkingDirectory(false)) return false;

  const JavaCallPlatform calls = LauncherJavaCalls();
  JNIEnv* env = javaRuntime.env;
  if (attach) {
    if (!AttachJavaThread(javaRuntime.vm, config.jniVersion, kStopperThreadName, &env, calls)) return false;
  } else if (!PrepareStreams(env, calls)) {
    return false;
  }
  // The thread may end only detached, or DestroyJavaVM would wait for it.
  bool ran = PublishLauncherProperties(env, calls);
  // Second starts are handed over once the application's streams and
  // properties are in place, while main runs and until the VM is gone.
  if (ran && !attach && config.onSecondStart == 2 && !config.allowMultipleInstances) StartForwarding(calls);
  ran = ran && CallMain(env, count, vector, calls);
  if (attach) javaRuntime.vm->DetachCurrentThread();
  // The archives' clean-up is started by whoever ends the run: WinMain once
  // the VM is destroyed, a service when it reports its stop, the exit hook.
  return ran;
}

void StopJavaVM(void (*beforeUnload)()) {
  JavaRuntime& runtime = javaRuntime;
  runtime.vm->DetachCurrentThread();
  runtime.vm->DestroyJavaVM();
  StopForwarding();
  if (beforeUnload != nullptr) beforeUnload();
  UniqueModule library(runtime.library);
  runtime.library = nullptr;
}

bool RequestSystemExit() {
  return RequestJavaExit(javaRuntime.vm, launcherConfig.jniVersion, LauncherJavaCalls());
}
