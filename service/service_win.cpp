#include "service/service.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "launcher/command_line.h"
#include "launcher/config_ids.h"
#include "launcher/configuration.h"
#include "launcher/records.h"
#include "launcher/startup.h"
#include "launcher/unique_handle.h"
#include "runtime/java_vm.h"
#include "runtime/termination.h"
#include "ui/messages.h"

namespace {

// The service's command line and the registry key paths are formed in
// buffers of this size, the launcher's path is read into MAX_PATH bytes; a
// text that does not fit is refused, never cut.
constexpr std::size_t kLineSize = 272;

constexpr char kCommandLineFormat[] = "\"%s\" %s";
constexpr char kEventLogKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr DWORD kAllEventTypes = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

constexpr DWORD kStopWaitHintMs = 40000;
constexpr DWORD kStopTimeLimitMs = 30000;
constexpr DWORD kFailedStartCode = 1013;
constexpr DWORD kVmPollMs = 50;

// Guards serviceStatus: ServiceMain and the control handler change it on
// different threads, and each change goes out in a report of its own.
// Initialised by RunAsService before the dispatcher starts either of them.
CRITICAL_SECTION serviceStatusLock;

// Formats into a fixed buffer. False, with ERROR_FILENAME_EXCED_RANGE as the
// last error, when the text would not fit.
bool FormatFixed(char (&buffer)[kLineSize], const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = _vsnprintf(buffer, kLineSize, format, arguments);
  va_end(arguments);
  if (length < 0 || static_cast<std::size_t>(length) >= kLineSize) {
    buffer[0] = '\0';
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

// The dependency text as a list of names, each ended by a zero byte, the list
// by a second one. Null when the text is empty. Released with free.
char* DependencyList(const std::string& text) {
  if (text.empty()) return nullptr;
  char* list = static_cast<char*>(std::calloc(text.size() + 2, 1));
  if (list == nullptr) return nullptr;
  std::memcpy(list, text.data(), text.size());
  for (char* c = list; *c != '\0'; ++c) {
    if (*c == ';') *c = '\0';
  }
  return list;
}

// Sets one value in an existing key. Registry calls return their error
// instead of setting the thread's last error; it is made the last error here,
// for the caller's report.
int WriteRegistryValue(HKEY root, const char* path, const char* name, DWORD type, const void* data,
                       DWORD size) {
  HKEY opened = nullptr;
  LONG result = RegOpenKeyExA(root, path, 0, KEY_WRITE, &opened);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return -1;
  }
  UniqueKey key(opened);
  result = RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), size);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return 1;
  }
  return 0;
}

// Shows the system's text for the last error; that error, never 0, is the
// command's exit code. Read first: showing the text may change it.
DWORD ReportFailure() {
  DWORD error = GetLastError();
  ShowLastSystemError();
  return error != NO_ERROR ? error : ERROR_INVALID_FUNCTION;
}

// One change of serviceStatus and its report, never mixed with another.
template <typename Change>
void ChangeServiceStatus(Change change) {
  LauncherState& state = launcherState;
  EnterCriticalSection(&serviceStatusLock);
  change(state.serviceStatus);
  SetServiceStatus(state.serviceStatusHandle, &state.serviceStatus);
  LeaveCriticalSection(&serviceStatusLock);
}

// The stop event lives for the rest of the process once ServiceMain has made
// it: the worker, the watchdog and the VM's hooks may still signal it after
// the one wait on it has ended.
void SignalServiceStop() { SetEvent(launcherState.serviceStopEvent); }

// Where the worker is with the VM. A stop action needs the VM, so a stop
// control that comes while the VM is being created waits for it. Once
// DestroyJavaVM has returned the VM is gone: a stop control then only
// reports, and the runtime is unloaded only when no stop action is still
// inside it (vmUsers).
enum VmProgress : int { kVmStarting, kVmReady, kVmFailed, kVmGone };
std::atomic<int> vmProgress = kVmStarting;
std::atomic<int> vmUsers = 0;

// Counts the caller as a user of the VM; false, counting nothing, when the VM
// is not (or no longer) there. Each true is ended by EndVmUse.
bool BeginVmUse() {
  ++vmUsers;
  // Read after counting: the worker marks the VM gone before it reads the
  // count, so either it sees this user or this user sees the VM gone.
  if (vmProgress == kVmReady) return true;
  --vmUsers;
  return false;
}

void EndVmUse() { --vmUsers; }

// Between DestroyJavaVM and the unloading of the runtime. While DestroyJavaVM
// waits for the application's threads a stop action still runs (and ends
// them); after that none may start.
void MarkVmGone() {
  vmProgress = kVmGone;
  while (vmUsers != 0) Sleep(kVmPollMs);
}

// Splits an argument text for main (no reserved slot) and runs the main
// class with it.
bool RunMainClassWith(const std::string& arguments, bool attach) {
  int count = 0;
  char** vector = nullptr;
  SplitCommandLine(arguments.c_str(), &count, &vector, false);
  // Like every argument vector of the launcher, it lives until the process
  // ends.
  return RunMainClass(count, vector, attach);
}

DWORD WINAPI ServiceWorkerThread(void*) noexcept {
  LauncherState& state = launcherState;
  state.serviceJavaRunning = true;
  state.serviceJavaRunning = StartJavaVM();
  vmProgress = state.serviceJavaRunning ? kVmReady : kVmFailed;
  if (!state.serviceJavaRunning) {
    SignalServiceStop();
    return 0;
  }
  state.serviceJavaRunning = RunMainClassWith(launcherConfig.serviceStartArguments, false);
  // The reason has been reported; the control manager sees the process end.
  if (!state.serviceJavaRunning) std::exit(-1);
  StopJavaVM(MarkVmGone);
  SignalServiceStop();
  return 0;
}

// Performs the configured stop action. It never signals the stop itself: the
// Java side's end, the VM's exit hook or the watchdog does.
DWORD WINAPI ServiceStopThread(void*) noexcept {
  LauncherState& state = launcherState;
  while (vmProgress == kVmStarting) Sleep(kVmPollMs);
  // Without a VM the worker has reported the failed start already, or is
  // about to report the stop.
  if (!BeginVmUse()) return 0;
  if (state.serviceStopBySystemExit) {
    // A successful request ends the process inside, through ExitHook.
    state.serviceJavaRunning = RequestSystemExit();
  } else {
    state.serviceJavaRunning = RunMainClassWith(launcherConfig.serviceStopArguments, true);
  }
  EndVmUse();
  return 0;
}

DWORD WINAPI ServiceStopWatchdog(void*) noexcept {
  Sleep(kStopTimeLimitMs);
  ShowError(launcherConfig.msgServiceStopTimeout.c_str(), launcherConfig.serviceName.c_str());
  SignalServiceStop();
  return 0;
}

void WINAPI ServiceControlHandler(DWORD control) noexcept {
  if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_SHUTDOWN) {
    // An interrogation, or a control this service does not accept: the
    // status as it is.
    ChangeServiceStatus([](SERVICE_STATUS&) {});
    return;
  }
  ChangeServiceStatus([](SERVICE_STATUS& status) {
    status.dwCurrentState = SERVICE_STOP_PENDING;
    status.dwWaitHint = kStopWaitHintMs;
  });
  // Every stop or shutdown control starts both threads again.
  UniqueHandle stopper(CreateThread(nullptr, 0, ServiceStopThread, nullptr, 0, nullptr));
  if (!stopper) ShowLastSystemError();
  UniqueHandle watchdog(CreateThread(nullptr, 0, ServiceStopWatchdog, nullptr, 0, nullptr));
  if (!watchdog) {
    ShowLastSystemError();
    SignalServiceStop();
  }
}

// The last report: stopped, as a normal stop or as a failed start (1066 with
// the service's own 1013).
void ReportServiceStopped(bool javaRan) {
  ChangeServiceStatus([javaRan](SERVICE_STATUS& status) {
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_STOPPED;
    if (!javaRan) {
      status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
      status.dwServiceSpecificExitCode = kFailedStartCode;
    }
    status.dwWaitHint = 0;
  });
}

void WINAPI ServiceMain(DWORD, LPSTR*) noexcept {
  const LauncherConfig& config = launcherConfig;
  LauncherState& state = launcherState;
  const char* name = config.serviceName.c_str();

  // Made before the control handler exists, so that every thread that
  // signals it finds it; its failure is reported once the service runs.
  state.serviceStopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD stopEventError = GetLastError();

  state.serviceStatusHandle = RegisterServiceCtrlHandlerA(name, ServiceControlHandler);
  if (state.serviceStatusHandle == nullptr) {
    // No status can reach the control manager, which would wait for this
    // process for ever: it ends, which the control manager does see.
    ShowErrorWithReason(config.msgServiceCannotStart.c_str(), name);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1));
  }
  if (!RegisterServiceEventSource(name)) {
    // Nothing can be logged under the service's name: it stops at once, as
    // a failed start, rather than leave the control manager waiting.
    ReportServiceStopped(false);
    DeregisterServiceEventSource();
    state.serviceStopReported = true;
    return;
  }

  ShowInfo(config.msgServiceStarted.c_str(), name);
  ChangeServiceStatus([](SERVICE_STATUS& status) {
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_RUNNING;
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    status.dwWin32ExitCode = 0;
    status.dwServiceSpecificExitCode = 0;
    status.dwCheckPoint = 0;
    status.dwWaitHint = 0;
  });

  if (state.serviceStopEvent == nullptr) {
    SetLastError(stopEventError);
    ShowErrorWithReason(internal_error::kServiceStopEvent);
  } else {
    UniqueHandle worker(CreateThread(nullptr, 0, ServiceWorkerThread, nullptr, 0, nullptr));
    if (!worker) {
      ShowErrorWithReason(internal_error::kServiceWorkerThread);
    } else {
      WaitForSingleObject(state.serviceStopEvent, INFINITE);
    }
  }

  bool javaRan = state.serviceJavaRunning;
  if (javaRan) {
    ShowInfo(config.msgServiceStopped.c_str(), name);
  } else {
    ShowError(config.msgServiceCannotStart.c_str(), name);
  }
  ReportServiceStopped(javaRan);
  // Messages of threads that still run go on reaching the log, each on a
  // source of its own.
  DeregisterServiceEventSource();
  state.serviceStopReported = true;
}

}  // namespace

int CreateRegistryKey(HKEY root, const char* path) {
  HKEY created = nullptr;
  LONG result = RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                &created, nullptr);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return -1;
  }
  RegCloseKey(created);
  return 0;
}

int WriteRegistryExpandString(HKEY root, const char* path, const char* name, const char* text) {
  return WriteRegistryValue(root, path, name, REG_EXPAND_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}

int WriteRegistryDword(HKEY root, const char* path, const char* name, DWORD value) {
  return WriteRegistryValue(root, path, name, REG_DWORD, &value, sizeof value);
}

int QueryServiceInstalled(const char* name) {
  UniqueServiceHandle manager(OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CREATE_SERVICE));
  if (!manager) return -1;
  UniqueServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_QUERY_CONFIG));
  if (service) return 1;
  return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? 0 : -1;
}

DWORD InstallService(const char* name, const char* description) {
  const LauncherConfig& config = launcherConfig;
  const LauncherState& state = launcherState;
  UniqueServiceHandle manager(OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    return ReportFailure();
  }

  // Every fixed-size text is formed before anything is created, so that one
  // that does not fit changes nothing.
  char path[MAX_PATH];
  char commandLine[kLineSize];
  char eventLogKey[kLineSize];
  char serviceKey[kLineSize];
  if (!ReadLauncherPath(path) || !FormatFixed(commandLine, kCommandLineFormat, path, config.serviceRunSwitch.c_str()) ||
      !FormatFixed(eventLogKey, "%s%s", kEventLogKey, name) || !FormatFixed(serviceKey, "%s%s", kServiceKey, name)) {
    return ReportFailure();
  }

  char* dependencies = DependencyList(config.serviceDependencies);
  DWORD type = SERVICE_WIN32_OWN_PROCESS | (state.serviceInteractive ? SERVICE_INTERACTIVE_PROCESS : 0);
  DWORD start = state.serviceManualStart ? SERVICE_DEMAND_START : SERVICE_AUTO_START;
  UniqueServiceHandle service(CreateServiceA(manager.get(), name, name, SERVICE_ALL_ACCESS, type, start,
                                             SERVICE_ERROR_NORMAL, commandLine, nullptr, nullptr, dependencies,
                                             nullptr, nullptr));
  DWORD createError = GetLastError();
  std::free(dependencies);
  if (!service) {
    SetLastError(createError);
    return ReportFailure();
  }
  service.reset();
  manager.reset();

  // The launcher carries the message table that the event log reads.
  if (CreateRegistryKey(HKEY_LOCAL_MACHINE, eventLogKey) != 0 ||
      WriteRegistryExpandString(HKEY_LOCAL_MACHINE, eventLogKey, "EventMessageFile", path) != 0 ||
      WriteRegistryDword(HKEY_LOCAL_MACHINE, eventLogKey, "TypesSupported", kAllEventTypes) != 0) {
    return ReportFailure();
  }
  if (description == nullptr || description[0] == '\0') return 0;
  if (WriteRegistryExpandString(HKEY_LOCAL_MACHINE, serviceKey, "Description", description) != 0) {
    return ReportFailure();
  }
  return 0;
}

DWORD UninstallService(const char* name) {
  UniqueServiceHandle manager(OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    return ReportFailure();
  }
  UniqueServiceHandle service(OpenServiceA(manager.get(), name, DELETE));
  if (!service) {
    return ReportFailure();
  }
  if (!DeleteService(service.get())) {
    return ReportFailure();
  }
  return 0;
}

bool RunAsService() {
  InitializeCriticalSection(&serviceStatusLock);
  SERVICE_TABLE_ENTRYA table[] = {
      {const_cast<char*>(launcherConfig.serviceName.c_str()), ServiceMain},
      {nullptr, nullptr},
  };
  launcherState.runningAsService = true;
  if (!StartServiceCtrlDispatcherA(table)) {
    // Goes to the event log, on a source registered on demand.
    ShowErrorWithReason(internal_error::kServiceDispatcher);
    return false;
  }
  // The service has stopped: the process ends now, also when VM threads or a
  // watchdog still run. Not by returning: static destructors would free the
  // configuration under those threads. Not by ExitProcess either: it waits
  // for the loader lock, which a service thread ending at the same moment
  // holds while the runtime's detach code runs (under Wine this was seen to
  // keep the process, and its watchdog, alive long after the stop).
  TerminateProcess(GetCurrentProcess(), 0);
  return true;
}

bool PrepareServiceRun(int count, char** vector) {
  if (count != 2) return false;
  // Loaded again, unchanged, with the rest of the configuration.
  std::string name = LoadConfigString(nullptr, config_id::kServiceName);
  if (name.empty() || LoadConfigString(nullptr, config_id::kServiceRunSwitch) != vector[1]) return false;
  launcherConfig.serviceName = std::move(name);
  launcherState.runningAsService = true;
  return true;
}

bool HandleServiceCommand(int count, char** vector, DWORD* exitCode) {
  if (count != 2) return false;
  const LauncherConfig& config = launcherConfig;
  const char* argument = vector[1];
  const char* name = config.serviceName.c_str();
  *exitCode = 0;
  if (config.installSwitch == argument) {
    int installed = QueryServiceInstalled(name);
    if (installed == -1) {
      // Typically access denied: not started as an administrator.
      *exitCode = ReportFailure();
    } else if (installed == 1) {
      ShowError(config.msgServiceAlreadyInstalled.c_str(), name);
      *exitCode = ERROR_SERVICE_EXISTS;
    } else {
      *exitCode = InstallService(name, config.serviceDescription.c_str());
      if (*exitCode == 0) ShowInfo(config.msgServiceInstalled.c_str(), name);
    }
  } else if (config.uninstallSwitch == argument) {
    *exitCode = UninstallService(name);
    if (*exitCode == 0) ShowInfo(config.msgServiceUninstalled.c_str(), name);
  } else if (config.serviceRunSwitch == argument) {
    RunAsService();
  } else {
    return false;
  }
  return true;
}
