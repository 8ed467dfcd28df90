#include "runtime/java_vm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/allocation.h"
#include "launcher/archives.h"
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
// Its own DLLs lie beside it (bin, bin\server): unless its directories are on
// PATH already (a configured path, extended while loading the configuration),
// they are made findable first, whichever step found it.
bool LoadJavaRuntime(bool directoriesOnPath) {
  LauncherConfig& config = launcherConfig;
  if (!directoriesOnPath) ExtendPath();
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

// Java calls of the launcher. Each report names what could not be found or
// made; a pending exception is described (its trace goes to System.err) and
// cleared first.

constexpr char kStopperThreadName[] = "Vantrel stopper thread";
constexpr char kMainMethodName[] = "main(java/lang/String[])";
constexpr char kStringClass[] = "java/lang/String";
constexpr char kSystemClass[] = "java/lang/System";

bool CheckJavaException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

// The text in the ANSI code page, as a Java string; null when it cannot be
// made (nothing reported).
jstring NewJavaString(JNIEnv* env, const char* text) {
  int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return nullptr;
  auto* units = static_cast<wchar_t*>(AllocateZeroed(static_cast<std::size_t>(length), sizeof(wchar_t)));
  MultiByteToWideChar(CP_ACP, 0, text, -1, units, length);
  jstring string = env->NewString(reinterpret_cast<const jchar*>(units), length - 1);
  std::free(units);
  return string;
}

// NewJavaString, reporting a failure.
jstring MakeJavaString(JNIEnv* env, const char* text) {
  jstring string = NewJavaString(env, text);
  if (CheckJavaException(env) || string == nullptr) {
    ShowError(launcherConfig.msgObjectCreationFailed.c_str(), kStringClass);
    return nullptr;
  }
  return string;
}

jclass FindJavaClass(JNIEnv* env, const char* name) {
  jclass type = env->FindClass(name);
  if (CheckJavaException(env) || type == nullptr) {
    ShowError(launcherConfig.msgClassNotFound.c_str(), name);
    return nullptr;
  }
  return type;
}

// A method or constructor; reportedName is what the message names.
jmethodID FindJavaMethod(JNIEnv* env, jclass type, bool isStatic, const char* name, const char* signature,
                         const char* reportedName) {
  jmethodID method = isStatic ? env->GetStaticMethodID(type, name, signature) : env->GetMethodID(type, name, signature);
  if (CheckJavaException(env) || method == nullptr) {
    ShowError(launcherConfig.msgMethodNotFound.c_str(), reportedName);
    return nullptr;
  }
  return method;
}

jobject NewJavaObject(JNIEnv* env, jclass type, jmethodID constructor, jobject argument, bool withFlag,
                      const char* reportedName) {
  jobject object = withFlag ? env->NewObject(type, constructor, argument, static_cast<jboolean>(JNI_FALSE))
                            : env->NewObject(type, constructor, argument);
  if (CheckJavaException(env) || object == nullptr) {
    ShowError(launcherConfig.msgObjectCreationFailed.c_str(), reportedName);
    return nullptr;
  }
  return object;
}

// A PrintStream without automatic flushing on a FileOutputStream that empties
// the file (or connects to the pipe) at path; null after a report.
jobject OpenPrintStream(JNIEnv* env, const char* path) {
  jstring name = MakeJavaString(env, path);
  if (name == nullptr) return nullptr;
  jclass fileType = FindJavaClass(env, "java/io/FileOutputStream");
  if (fileType == nullptr) return nullptr;
  jmethodID fileConstructor = FindJavaMethod(env, fileType, false, "<init>", "(Ljava/lang/String;Z)V",
                                             "java/io/FileOutputStream(String, boolean)");
  if (fileConstructor == nullptr) return nullptr;
  jobject file = NewJavaObject(env, fileType, fileConstructor, name, true, "java/io/FileOutputStream");
  if (file == nullptr) return nullptr;
  jclass printType = FindJavaClass(env, "java/io/PrintStream");
  if (printType == nullptr) return nullptr;
  jmethodID printConstructor = FindJavaMethod(env, printType, false, "<init>", "(Ljava/io/OutputStream;)V",
                                              "java/io/PrintStream(java/io/OutputStream)");
  if (printConstructor == nullptr) return nullptr;
  return NewJavaObject(env, printType, printConstructor, file, false, "java/io/PrintStream");
}

// setter: "setOut" or "setErr".
bool SetSystemStream(JNIEnv* env, jclass system, jobject stream, const char* setter) {
  jmethodID method = FindJavaMethod(env, system, true, setter, "(Ljava/io/PrintStream;)V", setter);
  if (method == nullptr) return false;
  env->CallStaticVoidMethod(system, method, stream);
  if (CheckJavaException(env)) {
    ShowError(launcherConfig.msgInvokeFailed.c_str(), setter);
    return false;
  }
  return true;
}

// A null setter leaves that stream alone. The same path for both streams
// gives them one shared stream, so their lines interleave in one file.
bool RedirectStandardStreams(JNIEnv* env, const char* outPath, const char* outSetter, const char* errPath,
                             const char* errSetter) {
  if (outSetter == nullptr && errSetter == nullptr) return true;
  jclass system = FindJavaClass(env, kSystemClass);
  if (system == nullptr) return false;
  jobject outStream = nullptr;
  if (outSetter != nullptr) {
    outStream = OpenPrintStream(env, outPath);
    if (outStream == nullptr || !SetSystemStream(env, system, outStream, outSetter)) return false;
  }
  if (errSetter != nullptr) {
    jobject errStream =
        outStream != nullptr && std::strcmp(errPath, outPath) == 0 ? outStream : OpenPrintStream(env, errPath);
    if (errStream == nullptr || !SetSystemStream(env, system, errStream, errSetter)) return false;
  }
  return true;
}

bool SetSystemProperty(JNIEnv* env, const char* key, const char* value) {
  jstring javaKey = MakeJavaString(env, key);
  if (javaKey == nullptr) return false;
  jstring javaValue = MakeJavaString(env, value);
  if (javaValue == nullptr) return false;
  jclass system = FindJavaClass(env, kSystemClass);
  if (system == nullptr) return false;
  jmethodID method = FindJavaMethod(env, system, true, "setProperty",
                                    "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", "setProperty");
  if (method == nullptr) return false;
  env->CallStaticObjectMethod(system, method, javaKey, javaValue);
  if (CheckJavaException(env)) {
    ShowError(launcherConfig.msgInvokeFailed.c_str(), "setProperty");
    return false;
  }
  return true;
}

// Only this process, on this machine, can own the capture pipe: a name taken
// by someone else before us leaves the run uncaptured.
constexpr DWORD kFirstPipeInstance = 0x00080000;  // FILE_FLAG_FIRST_PIPE_INSTANCE
constexpr DWORD kRejectRemoteClients = 0x00000008;  // PIPE_REJECT_REMOTE_CLIENTS

// Streams in mode 2 go to the capture pipe (to the hidden console on the
// legacy platform). Any failure leaves both streams uncaptured, silently.
void RedirectToCapture(JNIEnv* env) {
  LauncherConfig& config = launcherConfig;
  LauncherState& state = launcherState;
  bool outCaptured = config.stdOutMode == 2;
  bool errCaptured = config.stdErrMode == 2;
  if (!outCaptured && !errCaptured) return;
  const char* target = "CONOUT$";
  if (!state.legacyPlatform) {
    char name[32];
    wsprintfA(name, "\\\\.\\pipe\\%d", static_cast<int>(GetCurrentProcessId()));
    config.outputPipeName = name;
    state.outputPipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | kFirstPipeInstance,
                                        kRejectRemoteClients, PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    if (state.outputPipe == INVALID_HANDLE_VALUE) {
      config.stdOutMode = 0;
      config.stdErrMode = 0;
      return;
    }
    target = name;
  }
  state.showErrors = false;
  bool redirected = RedirectStandardStreams(env, target, outCaptured ? "setOut" : nullptr, target,
                                            errCaptured ? "setErr" : nullptr);
  state.showErrors = true;
  if (!redirected) {
    if (state.outputPipe != INVALID_HANDLE_VALUE) CloseHandle(state.outputPipe);
    state.outputPipe = INVALID_HANDLE_VALUE;
    config.stdOutMode = 0;
    config.stdErrMode = 0;
  }
}

// Console control, a visible console, files and capture, then the reader
// of the capture pipe.
bool PrepareStreams(JNIEnv* env) {
  LauncherConfig& config = launcherConfig;
  LauncherState& state = launcherState;
  if (state.runningAsService || (config.messageMode == kWindows && state.legacyPlatform)) {
    SetConsoleCtrlHandler(ConsoleControlHandler, TRUE);
  }
  if (config.messageMode == kWindows && config.stdOutMode == 0 && config.stdErrMode == 0 && state.showConsole &&
      !RedirectStandardStreams(env, "CONOUT$", "setOut", "CONOUT$", "setErr")) {
    return false;
  }
  bool outToFile = config.stdOutMode == 1;
  bool errToFile = config.stdErrMode == 1;
  if (!RedirectStandardStreams(env, config.stdOutFile.c_str(), outToFile ? "setOut" : nullptr,
                               config.stdErrFile.c_str(), errToFile ? "setErr" : nullptr)) {
    return false;
  }
  if (config.messageMode == kConsole && !state.runningAsService) return true;
  RedirectToCapture(env);
  if (state.outputPipe != INVALID_HANDLE_VALUE) {
    config.pipeReaderThread = CreateThread(nullptr, 0, OutputPipeReader, state.outputPipe, 0, nullptr);
    if (config.pipeReaderThread == nullptr) {
      ShowErrorWithReason(internal_error::kPipeReaderThread);
      return false;
    }
  }
  return true;
}

using SpecialFolderFunction = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);

// user.dir (the directory current now), the executable's path and three
// user folders when the shell can name them.
bool PublishLauncherProperties(JNIEnv* env) {
  const LauncherConfig& config = launcherConfig;
  char path[kRuntimePathSize + 1];
  DWORD length = GetCurrentDirectoryA(sizeof path, path);
  if (length == 0 || length >= sizeof path) {
    ShowErrorWithReason(config.msgFileAccess.c_str(), "CURRENT_DIR");
    return false;
  }
  if (!SetSystemProperty(env, "user.dir", path)) return false;
  length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) {
    ShowErrorWithReason(config.msgFileAccess.c_str(), "CURRENT_EXE");
    return false;
  }
  if (!SetSystemProperty(env, "vantrel.exe.path", path)) return false;
  // Kept loaded: the shell library is not unloaded while the process runs.
  HMODULE shell = LoadLibraryA("SHELL32.DLL");
  auto folderPath = shell == nullptr ? nullptr
                                     : reinterpret_cast<SpecialFolderFunction>(reinterpret_cast<void*>(
                                           GetProcAddress(shell, "SHGetSpecialFolderPathA")));
  if (folderPath == nullptr) return true;
  struct Folder {
    int id;
    const char* property;
  };
  static constexpr Folder kFolders[] = {{26, "vantrel.csidl.appdata"},
                                        {28, "vantrel.csidl.local.appdata"},
                                        {5, "vantrel.csidl.personal"}};
  for (const Folder& folder : kFolders) {
    char folderText[kRuntimePathSize + 1] = {};
    if (folderPath(nullptr, folderText, folder.id, FALSE) && !SetSystemProperty(env, folder.property, folderText)) {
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

// Finds the main class and calls its main with the static options followed
// by the arguments (or, with none, the application options).
bool CallMain(JNIEnv* env, int count, char** vector) {
  const LauncherConfig& config = launcherConfig;
  jclass mainType = env->FindClass(config.mainClass.c_str());
  if (CheckJavaException(env) || mainType == nullptr) {
    ShowErrorWithCapturedOutput(config.msgClassNotFound.c_str(), config.mainClass.c_str());
    return false;
  }
  jmethodID mainMethod = env->GetStaticMethodID(mainType, "main", "([Ljava/lang/String;)V");
  if (CheckJavaException(env) || mainMethod == nullptr) {
    ShowErrorWithCapturedOutput(config.msgMethodNotFound.c_str(), kMainMethodName);
    return false;
  }
  char** statics = nullptr;
  int staticCount = SplitOptions(config.staticOptions, &statics);
  if (count == 0) count = SplitOptions(config.appOptions, &vector);
  jclass stringType = env->FindClass(kStringClass);
  jobjectArray arguments = nullptr;
  if (!CheckJavaException(env) && stringType != nullptr) {
    arguments = env->NewObjectArray(staticCount + count, stringType, nullptr);
  }
  if (CheckJavaException(env) || arguments == nullptr) {
    ShowError(config.msgObjectCreationFailed.c_str(), "java/lang/String[]");
    return false;
  }
  for (int i = 0; i < staticCount + count; ++i) {
    const char* text = i < staticCount ? statics[i] : vector[i - staticCount];
    jstring argument = MakeJavaString(env, text);
    if (argument == nullptr) return false;
    env->SetObjectArrayElement(arguments, i, argument);
    if (CheckJavaException(env)) {
      ShowError(config.msgStringArgumentFailed.c_str(), text);
      return false;
    }
  }
  env->CallStaticVoidMethod(mainType, mainMethod, arguments);
  if (CheckJavaException(env)) {
    ShowErrorWithCapturedOutput(config.msgInvokeFailed.c_str(), kMainMethodName);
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
  bool directoriesOnPath = config.jvmPath == runtimePath;
  config.jvmPath = runtimePath;
  if (!LoadJavaRuntime(directoriesOnPath)) return false;
  if (!BuildClassPathOption()) return false;
  return CreateJavaVM();
}

bool RunMainClass(int count, char** vector, bool attach) {
  LauncherConfig& config = launcherConfig;
  LauncherState& state = launcherState;
  if (!attach && !state.changeDirectoryEarly && !ChangeWorkingDirectory(false)) return false;

  JNIEnv* env = config.jniEnv;
  if (attach) {
    JavaVMAttachArgs attachArgs = {config.jniVersion, const_cast<char*>(kStopperThreadName), nullptr};
    if (config.javaVM->AttachCurrentThread(&env, &attachArgs) != JNI_OK) {
      ShowError(config.msgCannotAttachThread.c_str());
      return false;
    }
  } else if (!PrepareStreams(env)) {
    return false;
  }
  // The thread may end only detached, or DestroyJavaVM would wait for it.
  bool ran = PublishLauncherProperties(env) && CallMain(env, count, vector);
  if (attach) config.javaVM->DetachCurrentThread();
  if (!ran) return false;
  if (config.messageMode == kConsole && state.extractedCount >= 1 && state.deleteExtractedOnExit) {
    StartCleanupChild();
  }
  return true;
}

void StopJavaVM() {
  LauncherConfig& config = launcherConfig;
  config.javaVM->DetachCurrentThread();
  config.javaVM->DestroyJavaVM();
  FreeLibrary(config.jvmLibrary);
}
