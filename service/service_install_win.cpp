// Installing and removing the service: the control manager's entry, its
// description and the registry values of its event-log source.

#include "service/service.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/format.h"
#include "base/last_error.h"
#include "base/process.h"
#include "base/unique_handle.h"
#include "config/configuration.h"
#include "service/service_run.h"
#include "ui/messages.h"

namespace {

// The service's command line and the registry key paths may hold this many
// UTF-16 units with the terminator, the launcher's path MAX_PATH; a text that
// does not fit is refused, never cut. The buffers have room for that many
// units in UTF-8 (up to 3 bytes each).
constexpr std::size_t kLineLimit = 272;
constexpr std::size_t kLineSize = kLineLimit * 3 + 1;

constexpr char kCommandLineFormat[] = "\"%s\" %s";
constexpr char kEventLogKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
constexpr DWORD kAllEventTypes = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
constexpr DWORD kStopPollMs = 200;

// Formats into a fixed buffer. False, with ERROR_FILENAME_EXCED_RANGE as the
// last error, when the text would not fit.
[[nodiscard]] bool TryFormatFixed(char (&buffer)[kLineSize], const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  bool fitted = FormatInto(buffer, kLineSize, format, arguments);
  va_end(arguments);
  fitted = fitted && AnsiTextUnits(buffer) < kLineLimit;
  if (!fitted) SetLastError(ERROR_FILENAME_EXCED_RANGE);
  return fitted;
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

// The registry calls return their error instead of setting the thread's
// last error; it is made the last error here, for the caller's report.
bool Succeeded(LONG result) {
  if (result == ERROR_SUCCESS) return true;
  SetLastError(static_cast<DWORD>(result));
  return false;
}

// Creates the key under root unless it exists. False with the reason as the
// last error.
[[nodiscard]] bool TryCreateRegistryKey(HKEY root, const char* path) {
  UniqueKey key;
  return Succeeded(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                   key.put(), nullptr));
}

// Sets one value in an existing key. False with the reason as the last error.
[[nodiscard]] bool TryWriteRegistryValue(HKEY root, const char* path, const char* name, DWORD type, const void* data,
                                         DWORD size) {
  UniqueKey key;
  if (!Succeeded(RegOpenKeyExA(root, path, 0, KEY_WRITE, key.put()))) return false;
  return Succeeded(RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), size));
}

[[nodiscard]] bool TryWriteRegistryExpandString(HKEY root, const char* path, const char* name, const char* text) {
  return TryWriteRegistryValue(root, path, name, REG_EXPAND_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
}

[[nodiscard]] bool TryWriteRegistryDword(HKEY root, const char* path, const char* name, DWORD value) {
  return TryWriteRegistryValue(root, path, name, REG_DWORD, &value, sizeof value);
}

}  // namespace

DWORD ReportFailure() {
  // Read first: showing the text may change it.
  DWORD error = GetLastError();
  ShowLastSystemError();
  return error != NO_ERROR ? error : ERROR_INVALID_FUNCTION;
}

ServiceQuery TryQueryServiceInstalled(const char* name) {
  UniqueServiceHandle manager(OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CREATE_SERVICE));
  if (!manager) return ServiceQuery::kNoAnswer;
  UniqueServiceHandle service(OpenServiceA(manager.get(), name, SERVICE_QUERY_CONFIG));
  if (service) return ServiceQuery::kInstalled;
  return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? ServiceQuery::kNotInstalled : ServiceQuery::kNoAnswer;
}

DWORD InstallService(const char* name, const char* description) {
  const LauncherConfig& config = launcherConfig;
  UniqueServiceHandle manager(OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    return ReportFailure();
  }

  // Every fixed-size text is formed before anything is created, so that one
  // that does not fit changes nothing.
  char path[kPathBufferSize];
  char commandLine[kLineSize];
  char eventLogKey[kLineSize];
  if (!TryReadLauncherPath(path) ||
      !TryFormatFixed(commandLine, kCommandLineFormat, path, config.serviceRunSwitch.c_str()) ||
      !TryFormatFixed(eventLogKey, "%s%s", kEventLogKey, name)) {
    return ReportFailure();
  }

  char* dependencies = DependencyList(config.serviceDependencies);
  DWORD type = SERVICE_WIN32_OWN_PROCESS | (config.serviceInteractive ? SERVICE_INTERACTIVE_PROCESS : 0);
  DWORD start = config.serviceManualStart ? SERVICE_DEMAND_START : SERVICE_AUTO_START;
  UniqueServiceHandle service(CreateServiceA(manager.get(), name, name, SERVICE_ALL_ACCESS, type, start,
                                             SERVICE_ERROR_NORMAL, commandLine, nullptr, nullptr, dependencies,
                                             nullptr, nullptr));
  {
    ScopedLastError keep;
    std::free(dependencies);
  }
  if (!service) return ReportFailure();
  // Through the control manager, which stores it as Windows' own tools do
  // (REG_SZ). Wine's control manager skips, at its next start, every service
  // whose description is a REG_EXPAND_SZ value: the service would vanish.
  if (description != nullptr && description[0] != '\0') {
    SERVICE_DESCRIPTIONA text = {const_cast<char*>(description)};
    if (!ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &text)) return ReportFailure();
  }
  service.reset();
  manager.reset();

  // The launcher carries the message table that the event log reads.
  if (!TryCreateRegistryKey(HKEY_LOCAL_MACHINE, eventLogKey) ||
      !TryWriteRegistryExpandString(HKEY_LOCAL_MACHINE, eventLogKey, "EventMessageFile", path) ||
      !TryWriteRegistryDword(HKEY_LOCAL_MACHINE, eventLogKey, "TypesSupported", kAllEventTypes)) {
    return ReportFailure();
  }
  return 0;
}

namespace {

// Asks a running service to stop and waits for its stopped report, at most
// as long as the service's own stop may take. True once it has stopped (or
// was stopped already); false with the reason as the last error:
// ERROR_SERVICE_REQUEST_TIMEOUT when it did not stop in time.
[[nodiscard]] bool TryStopService(SC_HANDLE service, bool* wasRunning) {
  SERVICE_STATUS status = {};
  if (!QueryServiceStatus(service, &status)) return false;
  *wasRunning = status.dwCurrentState != SERVICE_STOPPED;
  if (!*wasRunning) return true;
  // A stop already under way is waited for, not asked for again.
  if (status.dwCurrentState != SERVICE_STOP_PENDING && !ControlService(service, SERVICE_CONTROL_STOP, &status) &&
      GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
    return false;
  }
  for (DWORD waited = 0; waited < kStopWaitHintMs; waited += kStopPollMs) {
    if (!QueryServiceStatus(service, &status)) return false;
    if (status.dwCurrentState == SERVICE_STOPPED) return true;
    Sleep(kStopPollMs);
  }
  SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
  return false;
}

}  // namespace

DWORD UninstallService(const char* name, bool* stopped) {
  *stopped = false;
  UniqueServiceHandle manager(OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_ALL_ACCESS));
  if (!manager) {
    return ReportFailure();
  }
  UniqueServiceHandle service(OpenServiceA(manager.get(), name, DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!service) {
    return ReportFailure();
  }
  // A service deleted while it runs would stay, marked for deletion, until
  // it stops; its files could not be removed meanwhile.
  if (!TryStopService(service.get(), stopped)) {
    return ReportFailure();
  }
  if (!DeleteService(service.get())) {
    return ReportFailure();
  }
  return 0;
}
