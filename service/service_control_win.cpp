// The service's side of the control manager: the dispatcher, ServiceMain,
// the control handler and every status report.

#include "service/service.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "archives/archives.h"
#include "base/format.h"
#include "base/unique_handle.h"
#include "config/configuration.h"
#include "config/resource_ids.h"
#include "runtime/termination.h"
#include "service/service_run.h"
#include "ui/messages.h"

namespace {

constexpr DWORD kStopTimeLimitMs = 30000;
constexpr DWORD kFailedStartCode = 1013;

// Reported to the control manager. ServiceMain and the control handler
// change it on different threads, and each change goes out in a report of
// its own: always under the lock, initialised by RunAsService before the
// dispatcher starts either of them.
CRITICAL_SECTION serviceStatusLock;
SERVICE_STATUS_HANDLE serviceStatusHandle = nullptr;
SERVICE_STATUS serviceStatus = {};

// One change of serviceStatus and its report, never mixed with another.
template <typename Change>
void ChangeServiceStatus(Change change) {
  auto lock = Lock(serviceStatusLock);
  change(serviceStatus);
  SetServiceStatus(serviceStatusHandle, &serviceStatus);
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
  const char* name = config.serviceName.c_str();

  // Made before the control handler exists, so that every thread that
  // signals it finds it; its failure is reported once the service runs.
  serviceRun.stopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD stopEventError = GetLastError();

  serviceStatusHandle = RegisterServiceCtrlHandlerA(name, ServiceControlHandler);
  if (serviceStatusHandle == nullptr) {
    // No status can reach the control manager, which would wait for this
    // process for ever: it ends, which the control manager does see.
    ShowErrorWithReason(config.msgServiceCannotStart.c_str(), name);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(-1));
  }
  if (!TryRegisterServiceEventSource(name)) {
    // Nothing can be logged under the service's name: it stops at once, as
    // a failed start, rather than leave the control manager waiting.
    ScheduleArchiveRemoval();
    ReportServiceStopped(false);
    DeregisterServiceEventSource();
    serviceRun.stopReported = true;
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

  if (serviceRun.stopEvent == nullptr) {
    SetLastError(stopEventError);
    ShowErrorWithReason(internal_error::kServiceStopEvent);
  } else {
    UniqueHandle worker(CreateThread(nullptr, 0, ServiceWorkerThread, nullptr, 0, nullptr));
    if (!worker) {
      ShowErrorWithReason(internal_error::kServiceWorkerThread);
    } else {
      WaitForSingleObject(serviceRun.stopEvent, INFINITE);
    }
  }

  bool javaRan = serviceRun.javaRunning;
  if (javaRan) {
    ShowInfo(config.msgServiceStopped.c_str(), name);
  } else {
    ShowError(config.msgServiceCannotStart.c_str(), name);
  }
  // The process ends right after this report (the Java side is over, or the
  // watchdog gave up on it), and the clean-up copy waits for that end: not
  // started any earlier, while the application may still use the archives.
  // Once per process, also when the VM's exit hook asks again.
  ScheduleArchiveRemoval();
  ReportServiceStopped(javaRan);
  // Messages of threads that still run go on reaching the log, each on a
  // source of its own.
  DeregisterServiceEventSource();
  serviceRun.stopReported = true;
}

// "SWITCH -quiet": the install or uninstall switch in its quiet form.
bool IsQuietForm(int count, char** vector, const std::string& installSwitch, const std::string& uninstallSwitch) {
  return count == 3 && std::strcmp(vector[2], kQuietSwitch) == 0 &&
         (installSwitch == vector[1] || uninstallSwitch == vector[1]);
}

// What an uninstall says: with a running service stopped first, the stop's
// message above the removal's.
void ShowUninstalled(const LauncherConfig& config, bool stopped) {
  const char* name = config.serviceName.c_str();
  if (!stopped) {
    ShowInfo(config.msgServiceUninstalled.c_str(), name);
    return;
  }
  char stoppedText[4096];
  char removedText[4096];
  FormatInto(stoppedText, sizeof stoppedText, config.msgServiceStopped.c_str(), name);
  FormatInto(removedText, sizeof removedText, config.msgServiceUninstalled.c_str(), name);
  ShowInfo("%s\n%s", stoppedText, removedText);
}

}  // namespace

bool RunAsService() {
  InitializeCriticalSection(&serviceStatusLock);
  SERVICE_TABLE_ENTRYA table[] = {
      {const_cast<char*>(launcherConfig.serviceName.c_str()), ServiceMain},
      {nullptr, nullptr},
  };
  messageTarget.runningAsService = true;
  SetBeforeExit(WaitForStopReport);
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
  if (count != 2 && count != 3) return false;
  // Loaded again, unchanged, with the rest of the configuration.
  std::string name = LoadConfigString(nullptr, config_id::kServiceName);
  if (name.empty()) return false;
  if (IsQuietForm(count, vector, LoadConfigString(nullptr, config_id::kInstallSwitch),
                  LoadConfigString(nullptr, config_id::kUninstallSwitch))) {
    messageTarget.quiet = true;
    return false;
  }
  if (count != 2 || LoadConfigString(nullptr, config_id::kServiceRunSwitch) != vector[1]) return false;
  launcherConfig.serviceName = std::move(name);
  messageTarget.runningAsService = true;
  return true;
}

bool HandleServiceCommand(int count, char** vector, DWORD* exitCode) {
  const LauncherConfig& config = launcherConfig;
  if (count != 2 && !IsQuietForm(count, vector, config.installSwitch, config.uninstallSwitch)) return false;
  const char* argument = vector[1];
  const char* name = config.serviceName.c_str();
  *exitCode = 0;
  if (config.installSwitch == argument) {
    ServiceQuery installed = TryQueryServiceInstalled(name);
    if (installed == ServiceQuery::kNoAnswer) {
      // Typically access denied: not started as an administrator.
      *exitCode = ReportFailure();
    } else if (installed == ServiceQuery::kInstalled) {
      ShowError(config.msgServiceAlreadyInstalled.c_str(), name);
      *exitCode = ERROR_SERVICE_EXISTS;
    } else {
      *exitCode = InstallService(name, config.serviceDescription.c_str());
      if (*exitCode == 0) ShowInfo(config.msgServiceInstalled.c_str(), name);
    }
  } else if (config.uninstallSwitch == argument) {
    bool stopped = false;
    *exitCode = UninstallService(name, &stopped);
    if (*exitCode == 0) ShowUninstalled(config, stopped);
  } else if (config.serviceRunSwitch == argument) {
    // Without the control manager (started by hand) the service never ran,
    // but the archives were extracted.
    if (!RunAsService()) ScheduleArchiveRemoval();
  } else {
    return false;
  }
  return true;
}
