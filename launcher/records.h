#pragma once

#include "launcher/windows_api.h"

#include <atomic>
#include <cstdint>
#include <string>

#include "runtime/jni_types.h"

// Where messages go. runningAsService overrides it with kEventLog.
enum MessageMode : std::int32_t {
  kConsole = 0,
  kWindows = 1,
  kEventLog = 2,
};

// A flag written by one thread and read by others without a lock. Copyable,
// so that a record can still be reset as a whole.
class SharedFlag {
 public:
  constexpr SharedFlag(bool value = false) : value_(value) {}
  SharedFlag(const SharedFlag& other) : value_(other) {}
  SharedFlag& operator=(const SharedFlag& other) { return *this = static_cast<bool>(other); }
  SharedFlag& operator=(bool value) {
    value_.store(value);
    return *this;
  }
  operator bool() const { return value_.load(); }

 private:
  std::atomic<bool> value_;
};

using AllowSetForegroundWindowFunction = BOOL(WINAPI*)(DWORD);

// Every configuration value, and the runtime handles that several parts of the
// launcher read. Texts are never null: a missing entry is an empty text.
struct LauncherConfig {
  MessageMode messageMode = kConsole;
  HINSTANCE instance = nullptr;
  AllowSetForegroundWindowFunction allowSetForegroundWindow = nullptr;
  char startDirectory[261] = {};

  std::string mainClassScrambled;  // as stored: hexadecimal, also the extraction directory name
  std::string mainClass;           // descrambled, in slash form (a/b/Main)
  std::string jvmPath;
  std::string classPath;
  std::string jvmOptions;
  std::string installSwitch;
  std::string uninstallSwitch;
  std::string serviceRunSwitch;
  std::string serviceName;
  std::string serviceDescription;
  std::string workingDirectory;
  std::string appOptions;
  std::string staticOptions;
  std::string serviceStartArguments;
  std::string serviceStopArguments;
  std::string serviceDependencies;
  std::string stdOutFile;
  std::string stdErrFile;
  std::string splashTitle;
  std::string iniFileName;
  std::string jvmSearchOrder;
  std::string jniVersionText;
  std::int32_t jniVersion = 0;
  std::int32_t splashSeconds = 0;
  std::int32_t stdOutMode = 0;
  std::int32_t stdErrMode = 0;

  std::string msgAlreadyRunning;
  std::string msgFileAccess;
  std::string msgJvmNotFound;
  std::string msgServiceStarted;
  std::string msgServiceStopped;
  std::string msgServiceCannotStart;
  std::string msgServiceStopTimeout;
  std::string msgServiceAlreadyInstalled;
  std::string msgServiceInstalled;
  std::string msgServiceUninstalled;
  std::string msgJavaVersionMissing;
  std::string msgCannotLoadJvm;
  std::string msgNoJniInterfaces;
  std::string msgCannotCreateVm;
  std::string msgCannotAttachThread;
  std::string msgClassNotFound;
  std::string msgMethodNotFound;
  std::string msgObjectCreationFailed;
  std::string msgStringArgumentFailed;
  std::string msgInvokeFailed;
  std::string msgServiceOnly;

  // The loaded runtime lives until StopJavaVM or the end of the process.
  CreateJavaVMFunction createJavaVM = nullptr;
  GetDefaultJavaVMInitArgsFunction getDefaultJavaVMInitArgs = nullptr;
  HMODULE jvmLibrary = nullptr;
  JavaVM* javaVM = nullptr;
  JNIEnv* jniEnv = nullptr;
  const char* jdkRuntimeSubpath = nullptr;

  std::string outputPipeName;

  char capturedOutput[8192] = {};
  CRITICAL_SECTION capturedOutputLock = {};
};

// Flags, handles and tables set while the launcher runs. Flags that several
// threads read are single bytes written by one thread.
struct LauncherState {
  bool changeDirectoryEarly = false;
  bool allowMultipleInstances = false;
  bool splashWaitForWindow = false;
  bool serviceManualStart = false;
  bool serviceStopBySystemExit = false;
  bool restoreStartDirectory = false;
  bool serviceInteractive = false;
  bool deleteExtractedOnExit = false;
  bool serviceOnly = false;
  bool showConsole = false;
  bool runningAsService = false;
  // The Java side of the service is up: set before the VM is created, then
  // the result of each start or stop action.
  SharedFlag serviceJavaRunning;
  // Set once the service has reported its stop; the VM hooks wait for it.
  SharedFlag serviceStopReported;
  bool legacyPlatform = false;
  volatile bool showErrors = true;

  std::int32_t extractionMode = 0;
  std::int32_t extractedCount = 0;

  static constexpr DWORD priorityClasses[6] = {
      REALTIME_PRIORITY_CLASS,     HIGH_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS,
      NORMAL_PRIORITY_CLASS,       BELOW_NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS,
  };

  const char* firstArgument = nullptr;  // points into WinMain's argument vector

  // Auto-reset; ends the service's wait. Made by ServiceMain and never
  // closed: it is signalled from several threads, also after the wait.
  HANDLE serviceStopEvent = nullptr;
  HANDLE eventSource = nullptr;  // read and written only under the message routines' lock
  SERVICE_STATUS_HANDLE serviceStatusHandle = nullptr;
  SERVICE_STATUS serviceStatus = {};  // changed and reported under one lock
  HANDLE instanceMutex = nullptr;  // held for the whole run; the hooks close it on exit
  HANDLE outputPipe = INVALID_HANDLE_VALUE;

  char registryJavaHome[260] = {};
  std::uint32_t capturedLength = 0;
  HHOOK consoleHook = nullptr;

  static constexpr const char* runtimeRegistryKeys[6] = {
      "Software\\JavaSoft\\Java Runtime Environment",
      "Software\\IBM\\Java2 Runtime Environment",
      "Software\\JRockit\\Java Runtime Environment",
      "Software\\JavaSoft\\Java Development Kit",
      "Software\\IBM\\Java Development Kit",
      "Software\\JRockit\\Java Development Kit",
  };

  HWND volatile splashWindow = nullptr;
  HWND volatile applicationWindow = nullptr;
  HWND volatile detailsDialog = nullptr;
};

extern LauncherConfig launcherConfig;
extern LauncherState launcherState;
