// The launcher as a Windows service, against Wine's own service control
// manager: what installing and removing leave in the control manager and the
// registry, what a started service reports, how each stop ends, and what the
// service writes to the event log.
//
// Each test makes its own launcher (a copy of the example launcher with
// string-table entries rewritten) under a service name of its own, and
// deletes the service it installed, also when it fails.
//
// Wine keeps no event log: ReportEventA prints each event's text on its
// "eventlog" debug channel (errors at level err, notices at level trace).
// A service runs as a child of Wine's services.exe, which is started once per
// Wine session and hands its debug settings and standard error to every
// service. So the event-log tests (ServiceEventLog.*) run in a session of
// their own started with WINEDEBUG=err+eventlog,+eventlog, whose log file
// (services.exe's standard error) they read: CTest starts it (the session
// service_event_log, tests/e2e/CMakeLists.txt) and names the file in
// VANTREL_SERVICE_EVENT_LOG. Without that variable they are skipped.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/archive_case.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/harness/real_java_vm.h"
#include "tests/support/watch/watch.h"

#include <tlhelp32.h>

namespace {

constexpr char kRunSwitch[] = "-startlauncherinservicemode";
constexpr char kEventLogKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr DWORD kStateTimeoutMs = 20000;

// ---------------------------------------------------------------- services

// Service names are UTF-8 here, whatever the test's own code page: the
// control manager and the registry are asked through their UTF-16 functions.

// Deletes the named service and its event-log source when the test ends,
// unless it is to be kept for a later run.
struct InstalledService {
  explicit InstalledService(std::string serviceName) : name(std::move(serviceName)) { Remove(); }
  ~InstalledService() {
    if (!keep) Remove();
  }
  void Remove() const {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return;
    SC_HANDLE service = OpenServiceW(manager, FromUtf8(name).c_str(), SERVICE_ALL_ACCESS);
    if (service != nullptr) {
      SERVICE_STATUS status;
      ControlService(service, SERVICE_CONTROL_STOP, &status);
      DeleteService(service);
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, FromUtf8(kEventLogKey + name).c_str());
  }
  std::string name;
  bool keep = false;
};

struct ServiceConfig {
  DWORD type = 0;
  DWORD startType = 0;
  DWORD errorControl = 0;
  std::string commandLine;
  std::string displayName;
  std::string account;
};

std::optional<ServiceConfig> QueryConfig(const std::string& name) {
  UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  UniqueServiceHandle service(OpenServiceW(manager.get(), FromUtf8(name).c_str(), SERVICE_QUERY_CONFIG));
  if (!service) return std::nullopt;
  alignas(8) char buffer[8192];
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
  DWORD needed = 0;
  if (!QueryServiceConfigW(service.get(), config, sizeof buffer, &needed)) return std::nullopt;
  auto text = [](const wchar_t* value) { return value != nullptr ? ToUtf8(value) : std::string(); };
  ServiceConfig result{config->dwServiceType,           config->dwStartType,
                       config->dwErrorControl,          text(config->lpBinaryPathName),
                       text(config->lpDisplayName),     text(config->lpServiceStartName)};
  return result;
}

struct Status {
  DWORD state = 0;
  DWORD controlsAccepted = 0;
  DWORD win32ExitCode = 0;
  DWORD serviceExitCode = 0;
  DWORD waitHint = 0;
  DWORD processId = 0;
  bool operator==(const Status&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Status& s) {
  return out << "{state " << s.state << ", accepted " << s.controlsAccepted << ", win32 " << s.win32ExitCode
             << ", specific " << s.serviceExitCode << ", wait hint " << s.waitHint << ", pid " << s.processId << "}";
}

Status FromServiceStatus(const SERVICE_STATUS& s, DWORD processId) {
  return {s.dwCurrentState, s.dwControlsAccepted, s.dwWin32ExitCode, s.dwServiceSpecificExitCode, s.dwWaitHint,
          processId};
}

// A service of the test, opened with full access.
class Service {
 public:
  explicit Service(const std::string& name)
      : manager_(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)),
        service_(OpenServiceW(manager_.get(), FromUtf8(name).c_str(), SERVICE_ALL_ACCESS)) {}
  explicit operator bool() const { return static_cast<bool>(service_); }

  bool Start() { return StartServiceA(service_.get(), 0, nullptr) != FALSE; }

  Status Query() const {
    SERVICE_STATUS_PROCESS s = {};
    DWORD needed = 0;
    QueryServiceStatusEx(service_.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s), sizeof s, &needed);
    return {s.dwCurrentState, s.dwControlsAccepted, s.dwWin32ExitCode, s.dwServiceSpecificExitCode, s.dwWaitHint,
            s.dwProcessId};
  }

  // The status that the control manager returns for a control.
  std::optional<Status> Control(DWORD control) {
    SERVICE_STATUS s = {};
    if (!ControlService(service_.get(), control, &s)) return std::nullopt;
    return FromServiceStatus(s, 0);
  }

  // Polls until the state is reached; the last status seen.
  Status WaitFor(DWORD state, DWORD timeoutMs = kStateTimeoutMs) const {
    Status status = Query();
    for (DWORD waited = 0; status.state != state && waited < timeoutMs; waited += 50) {
      Sleep(50);
      status = Query();
    }
    return status;
  }

 private:
  UniqueServiceHandle manager_;
  UniqueServiceHandle service_;
};

bool ServiceExists(const std::string& name) { return QueryConfig(name).has_value(); }

// ---------------------------------------------------------------- registry

struct RegistryRead {
  DWORD type = REG_NONE;
  std::string bytes;
};

std::optional<RegistryRead> ReadValue(const std::string& key, const char* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
  UniqueKey hold(opened);
  char data[2048];
  DWORD size = sizeof data;
  DWORD type = 0;
  if (RegQueryValueExA(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return RegistryRead{type, std::string(data, size)};
}

std::vector<std::string> MultiStrings(const std::string& bytes) {
  std::vector<std::string> strings;
  for (std::size_t at = 0; at < bytes.size() && bytes[at] != '\0';) {
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    strings.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return strings;
}

bool KeyExists(const std::string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// ---------------------------------------------------------------- launchers

// A case directory's name for a service name, which may hold "/", "\\" or
// characters beyond ASCII (each of their bytes becomes one "_").
std::string DirectoryName(const std::string& serviceName) {
  std::string name = "svc-" + serviceName.substr(0, 24);
  for (char& c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) >= 0x80) c = '_';
  }
  return name;
}

// A service launcher for the example's main class on the test runtime, whose
// main acts out `script`; its streams go to out.log and err.log.
struct ServiceCase {
  ServiceCase(const std::string& serviceName, const std::string& script)
      : application(MakeApplication(DirectoryName(serviceName).c_str(), script)), service(serviceName) {
    WriteBytes(application.directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.script",
               Expand(script, application.directory));
    Set(application, config_id::kServiceName, serviceName);
    Set(application, config_id::kServiceManualStart, "1");
    Set(application, config_id::kServiceInteractive, "0");
    Set(application, config_id::kServiceStopBySystemExit, "0");
    Set(application, config_id::kServiceStartArguments, "");
    Set(application, config_id::kServiceStopArguments, "");
  }

  // The launcher made at the first run; settings changed later apply to the
  // launchers of later runs.
  std::wstring Launcher() {
    const std::string& folder = launcherFolder.empty() ? application.directory : launcherFolder;
    launcher = MakeLauncher(folder, application.settings, base, codePage);
    if (!archives.empty()) WriteArchiveResource(launcher, archives);
    return launcher;
  }
  std::string LauncherPath() const { return Narrow(launcher); }

  Outcome Run(std::vector<std::wstring> arguments,
              std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment = {}) {
    LaunchOptions options = ::Launcher(Launcher(), std::move(arguments));
    options.environment = std::move(environment);
    return RunLauncher(std::move(options));
  }

  // Installs through the launcher's install switch, which must report it.
  void Install() {
    Outcome outcome = Run({L"-install"});
    ASSERT_EQ(Texts(outcome), std::vector<std::string>{"Servicio instalado: " + service.name});
    ASSERT_EQ(outcome.exitCode, 0u);
  }

  std::string Output() const { return ReadBytes(application.directory + "\\out.log"); }

  Application application;
  InstalledService service;
  std::wstring launcher;
  const wchar_t* base = L"vantrel.exe";  // the launcher of the build that is copied
  UINT codePage = CP_ACP;                // of the settings' texts
  std::vector<EmbeddedArchive> archives;  // written into the launcher when there are any
  std::string launcherFolder;             // UTF-8, made by the test; empty: the case's directory
};

constexpr char kDamagedArchives[] =
    "The application archives embedded in this program are damaged (an archive runs past the end of the "
    "resource). The application starts without them.";

// A service case whose launcher carries a damaged archive resource, which it
// reports while it loads its configuration, before it connects to the
// control manager. Its main class is vantrel.test.ArchivesDamaged; its
// service messages are the example's.
void UseDamagedArchiveLauncher(ServiceCase& service, const std::string& script) {
  service.base = L"archives_overlong_size.exe";
  const std::string& directory = service.application.directory;
  WriteBytes(directory + "\\classes\\vantrel\\test\\ArchivesDamaged.class", "");
  WriteBytes(directory + "\\classes\\vantrel\\test\\ArchivesDamaged.script", Expand(script, directory));
  Set(service.application, config_id::kMsgServiceInstalled, "Servicio instalado: %s");
  Set(service.application, config_id::kMsgServiceStarted, "Servicio %s iniciado.");
  Set(service.application, config_id::kMsgServiceStopped, "Servicio %s detenido.");
}

// Polls until the file exists.
bool WaitForFile(const std::string& path) {
  for (DWORD waited = 0; waited < kStateTimeoutMs; waited += 50) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

// Polls until the file is gone.
bool WaitForFileGone(const std::string& path) {
  for (DWORD waited = 0; waited < kTimeoutMs; waited += 50) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

// The running processes that `parent` started from an executable named
// `file` (Wine may give a console program a console host of its own).
std::vector<DWORD> ChildProcesses(DWORD parent, const wchar_t* file) {
  std::vector<DWORD> children;
  UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = snapshot && Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, file) == 0) {
      children.push_back(entry.th32ProcessID);
    }
  }
  return children;
}

void ExpectOnlyWindow(const Outcome& outcome, const char* caption, const std::string& text) {
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].caption, caption);
  EXPECT_EQ(outcome.windows[0].text, text);
}

// ---------------------------------------------------------------- event log

struct Event {
  bool isError;
  std::string text;  // UTF-8
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << (e.isError ? "error \"" : "info \"") << e.text << "\"";
}

void AppendUtf8(std::string& text, unsigned code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The text of Wine's debug form of a wide string (L"..." with C escapes and
// \xxxx for characters beyond ASCII), in UTF-8.
std::string FromDebugString(const std::string& quoted) {
  std::string text;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c != '\\' || i + 1 == quoted.size()) {
      text += c;
      continue;
    }
    char next = quoted[++i];
    switch (next) {
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case '\\': text += '\\'; break;
      case '"': text += '"'; break;
      default:
        AppendUtf8(text, static_cast<unsigned>(std::stoul(quoted.substr(i, 4), nullptr, 16)));
        i += 3;
    }
  }
  return text;
}

// Reads the events logged in the event-log session since it was made.
class EventLog {
 public:
  static bool Available() { return !Path().empty(); }

  EventLog() { start_ = ReadBytes(Path()).size(); }

  std::vector<Event> Events() const {
    std::string all = ReadBytes(Path());
    std::vector<Event> events;
    std::size_t at = start_;
    while (at < all.size()) {
      std::size_t end = all.find('\n', at);
      if (end == std::string::npos) break;
      std::string line = all.substr(at, end - at);
      at = end + 1;
      constexpr char kMarker[] = "eventlog:ReportEventW L\"";
      std::size_t marker = line.find(kMarker);
      if (marker == std::string::npos || line.size() < marker + sizeof kMarker) continue;
      std::string quoted = line.substr(marker + sizeof kMarker - 1);
      quoted.pop_back();  // the closing quote
      events.push_back({line.find(":err:eventlog:") != std::string::npos, FromDebugString(quoted)});
    }
    return events;
  }

  // Whether the log has had the text since this object was made, in any
  // line (Wine also reports a crash of a service there).
  bool Contains(const char* text) const { return ReadBytes(Path()).find(text, start_) != std::string::npos; }

  // Waits until `count` events have come (the service logs from its own
  // process).
  std::vector<Event> WaitForEvents(std::size_t count) const {
    std::vector<Event> events = Events();
    for (int i = 0; i < 300 && events.size() < count; ++i) {
      Sleep(100);
      events = Events();
    }
    return events;
  }

 private:
  static std::string Path() {
    const char* path = std::getenv("VANTREL_SERVICE_EVENT_LOG");
    return path != nullptr ? path : "";
  }
  std::size_t start_ = 0;
};

#define REQUIRE_EVENT_LOG()                                                                             \
  if (!EventLog::Available())                                                                           \
  GTEST_SKIP() << "needs the event-log session: ctest -R '^ServiceEventLog\\.' runs it there"

// ---------------------------------------------------------------- installing

struct InstallCase {
  const char* name;  // also the service name's suffix
  Settings settings;
  DWORD type;
  DWORD startType;
  std::vector<std::string> dependencies;
  const char* description;  // nullptr: no "Description" value
};

const InstallCase kInstallCases[] = {
    {"Defaults", {{config_id::kServiceManualStart, "0"}}, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, {}, nullptr},
    {"ManualInteractive",
     {{config_id::kServiceManualStart, "1"}, {config_id::kServiceInteractive, "1"}},
     SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS,
     SERVICE_DEMAND_START,
     {},
     nullptr},
    {"DependenciesAndDescription",
     {{config_id::kServiceDependencies, "Tcpip;EventLog"},
      {config_id::kServiceDescription, "Servidor de Tamo, 100% %s"}},
     SERVICE_WIN32_OWN_PROCESS,
     SERVICE_DEMAND_START,
     {"Tcpip", "EventLog"},
     "Servidor de Tamo, 100% %s"},
    // An empty entry ends the list.
    {"DependencyListEndsAtEmptyEntry",
     {{config_id::kServiceDependencies, "Tcpip;;EventLog"}},
     SERVICE_WIN32_OWN_PROCESS,
     SERVICE_DEMAND_START,
     {"Tcpip"},
     nullptr},
};

TEST(ServiceInstall, RegistersServiceEventSourceAndDescription) {
  for (const InstallCase& c : kInstallCases) {
    SCOPED_TRACE(c.name);
    ServiceCase service(std::string("VtInstall") + c.name, "args\n");
    for (const auto& [id, text] : c.settings) Set(service.application, id, text);
    service.Install();
    const std::string& name = service.service.name;

    std::optional<ServiceConfig> config = QueryConfig(name);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->commandLine, "\"" + service.LauncherPath() + "\" " + kRunSwitch);
    EXPECT_EQ(config->type, c.type);
    EXPECT_EQ(config->startType, c.startType);
    EXPECT_EQ(config->errorControl, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
    EXPECT_EQ(config->displayName, name);
    EXPECT_EQ(config->account, "LocalSystem");
    // Wine's QueryServiceConfigA leaves the dependencies out; its control
    // manager keeps them in the service's key. Its CreateServiceA passes only
    // the first name of the list on (the rest of the stored value is
    // garbage), so only that one is checked here; the whole list is checked
    // by DISABLED_DependencyTextBecomesListOfNames.
    std::optional<RegistryRead> dependencies = ReadValue(kServiceKey + name, "DependOnService");
    if (c.dependencies.empty()) {
      EXPECT_FALSE(dependencies.has_value());
    } else {
      ASSERT_TRUE(dependencies.has_value());
      EXPECT_EQ(dependencies->type, static_cast<DWORD>(REG_MULTI_SZ));
      EXPECT_EQ(dependencies->bytes.substr(0, c.dependencies[0].size() + 1), c.dependencies[0] + '\0');
    }

    std::optional<RegistryRead> messageFile = ReadValue(kEventLogKey + name, "EventMessageFile");
    ASSERT_TRUE(messageFile.has_value());
    EXPECT_EQ(messageFile->type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(messageFile->bytes, service.LauncherPath() + std::string(1, '\0'));
    std::optional<RegistryRead> types = ReadValue(kEventLogKey + name, "TypesSupported");
    ASSERT_TRUE(types.has_value());
    EXPECT_EQ(types->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(types->bytes, std::string("\x07\0\0\0", 4));

    std::optional<RegistryRead> description = ReadValue(kServiceKey + name, "Description");
    if (c.description == nullptr) {
      EXPECT_FALSE(description.has_value());
    } else {
      // Written by the control manager, as Windows' own tools write it.
      ASSERT_TRUE(description.has_value());
      EXPECT_EQ(description->type, static_cast<DWORD>(REG_SZ));
      EXPECT_EQ(description->bytes, std::string(c.description) + std::string(1, '\0'));
    }
  }
}

// Cannot pass under Wine 8, whose CreateServiceA hands only the first name
// of the list to its control manager (its CreateServiceW keeps the whole
// list). Run it on Windows.
TEST(ServiceInstall, DISABLED_DependencyTextBecomesListOfNames) {
  for (const InstallCase& c : kInstallCases) {
    if (c.dependencies.empty()) continue;
    SCOPED_TRACE(c.name);
    ServiceCase service(std::string("VtDepend") + c.name, "args\n");
    for (const auto& [id, text] : c.settings) Set(service.application, id, text);
    service.Install();
    std::optional<RegistryRead> dependencies = ReadValue(kServiceKey + service.service.name, "DependOnService");
    ASSERT_TRUE(dependencies.has_value());
    EXPECT_EQ(MultiStrings(dependencies->bytes), c.dependencies);
  }
}

TEST(ServiceInstall, SecondInstallSaysAlreadyInstalledAndChangesNothing) {
  ServiceCase service("VtInstallTwice", "args\n");
  service.Install();
  std::optional<ServiceConfig> before = QueryConfig(service.service.name);
  ASSERT_TRUE(before.has_value());

  Set(service.application, config_id::kServiceManualStart, "0");
  Outcome again = service.Run({L"-install"});
  ExpectOnlyWindow(again, "Error", "Servicio ya instalado: VtInstallTwice");
  // An installer can tell that nothing was installed.
  EXPECT_EQ(again.exitCode, static_cast<DWORD>(ERROR_SERVICE_EXISTS));
  std::optional<ServiceConfig> after = QueryConfig(service.service.name);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->startType, before->startType);
}

TEST(ServiceInstall, UninstallRemovesServiceAndKeepsEventSource) {
  ServiceCase service("VtUninstall", "args\n");
  service.Install();
  Outcome removed = service.Run({L"-uninstall"});
  ExpectOnlyWindow(removed, "Information", "Servicio desinstalado: VtUninstall");
  EXPECT_EQ(removed.exitCode, 0u);
  EXPECT_FALSE(ServiceExists("VtUninstall"));
  EXPECT_TRUE(KeyExists(std::string(kEventLogKey) + "VtUninstall"));

  Outcome missing = service.Run({L"-uninstall"});
  ExpectOnlyWindow(missing, "Error", SystemText(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(missing.exitCode, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// Not exactly one argument, or another letter case: the launcher runs its
// application with the arguments as usual and installs nothing.
TEST(ServiceInstall, SwitchWithSecondArgumentOrOtherCaseIsOrdinaryArgument) {
  const std::vector<std::wstring> cases[] = {{L"-install", L"x"}, {L"-INSTALL"}, {L"-Uninstall"}};
  for (const auto& arguments : cases) {
    SCOPED_TRACE(Narrow(arguments[0]) + " (" + std::to_string(arguments.size()) + " arguments)");
    ServiceCase service("VtNotSwitch", "args\n");
    Outcome outcome = service.Run(arguments);
    EXPECT_TRUE(outcome.windows.empty());
    EXPECT_EQ(outcome.exitCode, 0u);
    std::vector<std::string> expected;
    for (const std::wstring& argument : arguments) expected.push_back(Narrow(argument));
    EXPECT_EQ(service.Output(), ArgumentLines(expected));
    EXPECT_FALSE(ServiceExists("VtNotSwitch"));
  }
}

// The service's registry key paths may hold 271 UTF-16 units: a longer name
// is refused before anything is created.
TEST(ServiceInstall, NameTooLongForRegistryPathIsRefused) {
  std::string name = "VtLong" + std::string(220, 'n');
  ServiceCase service(name, "args\n");
  Outcome outcome = service.Run({L"-install"});
  ExpectOnlyWindow(outcome, "Error", SystemText(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(outcome.exitCode, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_FALSE(ServiceExists(name));
}

// A launcher path of `units` UTF-16 units below `directory` (UTF-8), through
// folders named in Chinese (3 UTF-8 bytes each), each folder name at most 80
// characters (Wine keeps at most 255 bytes in a file name). The launcher's
// folder is made; returned in UTF-8.
std::string ChineseLauncherFolder(const std::string& directory, std::size_t units) {
  std::wstring folder = FromUtf8(directory);
  const std::size_t fileName = std::wstring(L"\\tamo.exe").size();
  EXPECT_GT(units, folder.size() + fileName + 2);
  std::size_t remaining = units - folder.size() - fileName;
  while (remaining > 0) {
    std::size_t characters = std::min<std::size_t>(80, remaining - 1);
    if (remaining - characters - 1 == 1) --characters;  // no folder without a name after it
    folder += L'\\';
    folder.append(characters, L'\u4e2d');
    EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << "error " << GetLastError();
    remaining -= characters + 1;
  }
  return ToUtf8(folder);
}

// A UTF-8 launcher measures the service's command line ("PATH"
// -startlauncherinservicemode, the path 30 units shorter) and its registry key
// paths (the event-log source's is the longer, 55 units before the name) in
// UTF-16 units, at most 271 of them, never in bytes: a path or a name in
// Chinese or Russian far beyond 272 bytes installs and runs, and one unit
// beyond the limit is refused before anything is created.
// Wine's RegCreateKeyExA converts a key path into the thread's static buffer
// of 261 units and fails beyond it with ERROR_MORE_DATA, so under Wine a name
// of 206 to 216 units is accepted by the launcher and then fails with "More
// data available." (Windows converts into an allocated string): the name
// that fits is taken at 205 units, the most Wine's registry takes.
TEST(ServiceInstall, Utf8LauncherCountsTheLimitsInUtf16Units) {
  struct Case {
    const char* label;
    std::string name;
    std::size_t pathUnits;  // 0: the launcher in the case's directory
    bool fits;
  };
  std::string russian;
  for (int i = 0; i < 220; ++i) russian += "\xD0\xB6";  // U+0436, 2 bytes
  const Case cases[] = {
      {"path of 241 units", "VtPathFits", 241, true},
      {"path of 242 units", "VtPathOver", 242, false},
      {"name of 205 units", "Vt" + russian.substr(0, 203 * 2), 0, true},
      {"name of 217 units", "Vt" + russian.substr(0, 215 * 2), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ServiceCase service(c.name, "");
    service.base = L"unicode_launcher.exe";  // main class com.example.unicode.Main
    service.codePage = CP_UTF8;
    const std::string& directory = service.application.directory;
    WriteBytes(directory + "\\classes\\com\\example\\unicode\\Main.class", "");
    WriteBytes(directory + "\\classes\\com\\example\\unicode\\Main.script",
               Expand("write {dir}\\ran.txt main ran\n", directory));
    Set(service.application, config_id::kMsgServiceInstalled, "Servicio instalado: %s");
    if (c.pathUnits != 0) service.launcherFolder = ChineseLauncherFolder(directory, c.pathUnits);

    if (!c.fits) {
      Outcome outcome = service.Run({L"-install"});
      ExpectOnlyWindow(outcome, "Error", SystemText(ERROR_FILENAME_EXCED_RANGE));
      EXPECT_EQ(outcome.exitCode, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
      EXPECT_FALSE(ServiceExists(c.name));
      continue;
    }
    service.Install();
    std::optional<ServiceConfig> config = QueryConfig(c.name);
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->commandLine, "\"" + ToUtf8(service.launcher) + "\" " + kRunSwitch);
    Service control(c.name);
    ASSERT_TRUE(control);
    ASSERT_TRUE(control.Start());
    Status stopped = control.WaitFor(SERVICE_STOPPED);
    EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(stopped.win32ExitCode, 0u);
    EXPECT_EQ(ReadBytes(directory + "\\ran.txt"), "main ran\r\n");
  }
}

// The control manager refuses to say whether the service exists: on Windows
// typically "access denied" to a user who is not an administrator. Wine's
// control manager checks no rights, but it refuses a name with "/" (as
// Windows does): the same path. The system's reason is shown and the command
// ends with its code, for installing and uninstalling alike.
TEST(ServiceInstall, ControlManagerRefusalShowsReasonAndFails) {
  ServiceCase service("VtRefused/Name", "args\n");
  for (const wchar_t* command : {L"-install", L"-uninstall"}) {
    SCOPED_TRACE(Narrow(command));
    Outcome outcome = service.Run({command});
    ExpectOnlyWindow(outcome, "Error", SystemText(ERROR_INVALID_NAME));
    EXPECT_EQ(outcome.exitCode, static_cast<DWORD>(ERROR_INVALID_NAME));
  }
}

// A running service is stopped before it is deleted (a service deleted while
// it runs stays, marked for deletion, until it stops), and the message says
// both, in the configured texts.
TEST(ServiceInstall, UninstallStopsARunningServiceFirstAndSaysSo) {
  ServiceCase service("VtUninstallRunning", "write {dir}\\started.txt up\nwait-stop stop\n");
  Set(service.application, config_id::kServiceStopArguments, "stop");
  service.Install();
  DWORD processId = 0;
  {
    Service control(service.service.name);
    ASSERT_TRUE(control.Start());
    Status running = control.WaitFor(SERVICE_RUNNING);
    ASSERT_EQ(running.state, static_cast<DWORD>(SERVICE_RUNNING));
    processId = running.processId;
  }
  ASSERT_TRUE(WaitForFile(service.application.directory + "\\started.txt"));
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  ASSERT_TRUE(process);

  // The launcher that runs, not a new copy.
  Outcome removed = RunLauncher(Launcher(service.launcher, {L"-uninstall"}));
  ExpectOnlyWindow(removed, "Information",
                   "Servicio VtUninstallRunning detenido.\nServicio desinstalado: VtUninstallRunning");
  EXPECT_EQ(removed.exitCode, 0u);
  EXPECT_FALSE(ServiceExists("VtUninstallRunning"));
  EXPECT_EQ(WaitForSingleObject(process.get(), kStateTimeoutMs), WAIT_OBJECT_0);
}

BOOL CALLBACK AddVisibleWindow(HWND window, LPARAM lParam) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (IsWindowVisible(window) && owner != GetCurrentProcessId()) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
  }
  return TRUE;
}

// The visible top-level windows of other processes.
std::vector<HWND> VisibleWindows() {
  std::vector<HWND> windows;
  EnumWindows(AddVisibleWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// The texts of the visible windows that are not in `known`; each is answered
// (a message box waiting for a click would hold the script).
std::vector<std::string> NewWindows(const std::vector<HWND>& known) {
  std::vector<std::string> texts;
  for (HWND window : VisibleWindows()) {
    if (std::find(known.begin(), known.end(), window) != known.end()) continue;
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    texts.push_back(text);
    PostMessageA(window, WM_COMMAND, IDOK, 0);
  }
  return texts;
}

struct ScriptRun {
  std::string out;                   // what the script wrote to standard output
  std::vector<std::string> windows;  // the texts of the windows that appeared meanwhile
};

// Runs the batch file with `cmd /c`, as an installer does, with no console
// window; records every window that appears until it has ended.
ScriptRun RunScript(const std::string& directory, const char* script) {
  ScriptRun run;
  std::string outPath = directory + "\\script-out.txt";
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  UniqueFile out(CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(out);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out.get();
  startup.hStdError = out.get();
  std::string line = std::string("cmd.exe /c ") + script;
  std::vector<HWND> known = VisibleWindows();
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, directory.c_str(),
                      &startup, &started)) {
    ADD_FAILURE() << "cmd did not start: " << GetLastError();
    return run;
  }
  UniqueHandle process(started.hProcess), thread(started.hThread);
  DWORD waited = 0;
  while (WaitForSingleObject(process.get(), 50) == WAIT_TIMEOUT && waited < kTimeoutMs) {
    waited += 50;
    for (std::string& window : NewWindows(known)) run.windows.push_back(std::move(window));
    known = VisibleWindows();
  }
  EXPECT_LT(waited, kTimeoutMs) << "the script did not end";
  out.reset();
  run.out = ReadBytes(outPath);
  return run;
}

// An installer's script installs and removes the service with the quiet
// switches: no window, also for a failure, and %ERRORLEVEL% tells how each
// went (ERROR_SERVICE_EXISTS, ERROR_SERVICE_DOES_NOT_EXIST).
TEST(ServiceInstall, QuietSwitchesShowNoWindowAndTellByTheExitCode) {
  ServiceCase service("VtQuiet", "args\n");
  service.Launcher();
  const std::string& directory = service.application.directory;
  WriteBytes(directory + "\\install.bat",
             "@echo off\r\n"
             "tamo.exe -install -quiet\r\necho install=%ERRORLEVEL%\r\n"
             "tamo.exe -install -quiet\r\necho again=%ERRORLEVEL%\r\n");
  WriteBytes(directory + "\\uninstall.bat",
             "@echo off\r\n"
             "tamo.exe -uninstall -quiet\r\necho uninstall=%ERRORLEVEL%\r\n"
             "tamo.exe -uninstall -quiet\r\necho again=%ERRORLEVEL%\r\n");

  ScriptRun install = RunScript(directory, "install.bat");
  EXPECT_EQ(install.out, "install=0\r\nagain=1073\r\n");
  EXPECT_EQ(install.windows, std::vector<std::string>{});
  std::optional<ServiceConfig> config = QueryConfig("VtQuiet");
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->commandLine, "\"" + service.LauncherPath() + "\" " + kRunSwitch);
  // The application never ran.
  EXPECT_EQ(service.Output(), "");

  ScriptRun uninstall = RunScript(directory, "uninstall.bat");
  EXPECT_EQ(uninstall.out, "uninstall=0\r\nagain=1060\r\n");
  EXPECT_EQ(uninstall.windows, std::vector<std::string>{});
  EXPECT_FALSE(ServiceExists("VtQuiet"));
  EXPECT_EQ(service.Output(), "");
}

// ---------------------------------------------------------------- running

// Started from a command prompt, the run switch cannot reach the control
// manager: the process ends with 0 and never starts Java.
TEST(ServiceRun, RunSwitchFromPromptEndsWithZeroWithoutJava) {
  ServiceCase service("VtRunByHand", "args\n");
  std::string trace = service.application.directory + "\\trace.txt";
  Outcome outcome = service.Run({FromUtf8(kRunSwitch)}, {{L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}});
  EXPECT_TRUE(outcome.windows.empty());
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_TRUE(TraceLines(trace, "").empty());
  EXPECT_EQ(service.Output(), "");
}

// main's script for the stop by a second call: both calls say who they are
// and what they got; the first waits until the second has come.
constexpr char kStopByCallScript[] =
    "thread-name\n"
    "args\n"
    "sleep 1500\n"
    "wait-stop stop\n";

TEST(ServiceRun, RunsMainWithStartArgumentsAndStopsBySecondCall) {
  ServiceCase service("VtStopByCall", kStopByCallScript);
  Set(service.application, config_id::kServiceStartArguments, "begin \"two words\"");
  Set(service.application, config_id::kServiceStopArguments, "stop now");
  service.Install();
  Service control(service.service.name);
  ASSERT_TRUE(control);
  ASSERT_TRUE(control.Start());

  Status running = control.WaitFor(SERVICE_RUNNING);
  EXPECT_EQ(running.state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(running.controlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN));
  EXPECT_EQ(running.win32ExitCode, 0u);
  EXPECT_EQ(running.waitHint, 0u);
  for (int i = 0; i < 300 && service.Output().find("arg[1]") == std::string::npos; ++i) Sleep(100);
  EXPECT_EQ(service.Output(), "thread=main\r\narg[0]=begin\r\narg[1]=two words\r\n");

  // Interrogation re-reports the status as it is.
  std::optional<Status> interrogated = control.Control(SERVICE_CONTROL_INTERROGATE);
  ASSERT_TRUE(interrogated.has_value());
  EXPECT_EQ(*interrogated, FromServiceStatus({SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING,
                                              SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN, 0, 0, 0, 0},
                                             0));

  std::optional<Status> stopping = control.Control(SERVICE_CONTROL_STOP);
  ASSERT_TRUE(stopping.has_value());
  EXPECT_EQ(stopping->state, static_cast<DWORD>(SERVICE_STOP_PENDING));
  EXPECT_EQ(stopping->waitHint, 40000u);
  EXPECT_EQ(control.Query().state, static_cast<DWORD>(SERVICE_STOP_PENDING));

  Status stopped = control.WaitFor(SERVICE_STOPPED);
  EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(stopped.win32ExitCode, 0u);
  EXPECT_EQ(stopped.serviceExitCode, 0u);
  EXPECT_EQ(stopped.waitHint, 0u);
  EXPECT_EQ(service.Output(),
            "thread=main\r\narg[0]=begin\r\narg[1]=two words\r\n"
            "thread=Vantrel stopper thread\r\narg[0]=stop\r\narg[1]=now\r\n");
}

// With the stop by System.exit, the VM's exit hands over to the service,
// which reports its stop (exit code 0) before the process ends.
TEST(ServiceRun, StopBySystemExitReportsStoppedBeforeProcessEnds) {
  ServiceCase service("VtStopByExit", "write {dir}\\started.txt up\nwait-stop never\n");
  Set(service.application, config_id::kServiceStopBySystemExit, "1");
  service.Install();
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  Status running = control.WaitFor(SERVICE_RUNNING);
  ASSERT_EQ(running.state, static_cast<DWORD>(SERVICE_RUNNING));
  for (int i = 0; i < 300 && ReadBytes(service.application.directory + "\\started.txt").empty(); ++i) Sleep(100);
  UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running.processId));
  ASSERT_TRUE(process);

  ASSERT_TRUE(control.Control(SERVICE_CONTROL_STOP).has_value());
  // By the time the process has ended, its stop report is in.
  ASSERT_EQ(WaitForSingleObject(process.get(), kStateTimeoutMs), WAIT_OBJECT_0);
  Status stopped = control.Query();
  EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(stopped.win32ExitCode, 0u);
  EXPECT_EQ(stopped.serviceExitCode, 0u);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
}

// No runtime: the service reports running, then stopped as a failed start.
TEST(ServiceRun, RuntimeNotFoundStopsWithServiceSpecificError) {
  ServiceCase service("VtNoRuntime", "args\n");
  Set(service.application, config_id::kJvmSearchOrder, "");
  service.Install();
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  Status stopped = control.WaitFor(SERVICE_STOPPED);
  EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(stopped.win32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
  EXPECT_EQ(stopped.serviceExitCode, 1013u);
  EXPECT_EQ(service.Output(), "");
}

// A message before the service has connected to the control manager (here
// the damaged archives, found while the configuration loads) goes to the
// event log: a message box would hold the process unseen and the control
// manager would wait for it in vain. The service starts, runs main and stops.
TEST(ServiceRun, MessageBeforeConnectingDoesNotHoldTheStart) {
  ServiceCase service("VtEarlyMessage", "");
  UseDamagedArchiveLauncher(service, "write {dir}\\ran.txt main ran\n");
  service.Install();
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  Status stopped = control.WaitFor(SERVICE_STOPPED);
  EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(stopped.win32ExitCode, 0u);
  EXPECT_EQ(stopped.serviceExitCode, 0u);
  EXPECT_EQ(ReadBytes(service.application.directory + "\\ran.txt"), "main ran\r\n");
}

// A main that starts the application's threads and returns leaves the VM to
// them: a stop control while DestroyJavaVM waits for those threads still
// calls main with the stop arguments, which is how such an application
// learns that it is to stop.
TEST(ServiceRun, StopWhileVmWaitsForApplicationThreadsStillCallsMain) {
  ServiceCase service("VtStopAfterMain", "args\nthread 10000\nwrite {dir}\\returned.txt main returns\n");
  Set(service.application, config_id::kServiceStartArguments, "begin");
  Set(service.application, config_id::kServiceStopArguments, "stop");
  service.Install();
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  ASSERT_TRUE(WaitForFile(service.application.directory + "\\returned.txt"));

  ASSERT_TRUE(control.Control(SERVICE_CONTROL_STOP).has_value());
  Status stopped = control.WaitFor(SERVICE_STOPPED, 60000);
  EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(stopped.win32ExitCode, 0u);
  EXPECT_EQ(service.Output(), "arg[0]=begin\r\narg[0]=stop\r\n");
}

// ---------------------------------------------------------------- archives

enum class ServiceEnd {
  kMainReturns,  // main returns; the runtime's unloading waits at a gate
  kStopCall,     // a stop control: main with the stop arguments; the same gate
  kMainThrows,   // main ends with an exception: a failed start
  kNoRuntime,    // the VM never starts
  kByHand,       // the run switch from a prompt: no control manager
};

struct DeleteOnExitCase {
  const char* name;
  const wchar_t* base;  // the windowed or the console launcher
  ServiceEnd end;
};

const DeleteOnExitCase kDeleteOnExitCases[] = {
    {"VtDelMain", L"vantrel.exe", ServiceEnd::kMainReturns},
    {"VtDelStop", L"vantrel.exe", ServiceEnd::kStopCall},
    {"VtDelThrows", L"vantrel.exe", ServiceEnd::kMainThrows},
    {"VtDelNoVm", L"vantrel.exe", ServiceEnd::kNoRuntime},
    {"VtDelByHand", L"vantrel.exe", ServiceEnd::kByHand},
    {"VtDelConsoleMain", L"console_launcher.exe", ServiceEnd::kMainReturns},
    {"VtDelConsoleStop", L"console_launcher.exe", ServiceEnd::kStopCall},
    {"VtDelConsoleNoVm", L"console_launcher.exe", ServiceEnd::kNoRuntime},
};

// With delete-on-exit, a service's extracted archives are deleted after its
// end, whichever end it is, and the clean-up copy starts only when the
// service reports its stop: not when main (or the stop call) returns while
// the VM is still there, held here at the unloading of the runtime.
TEST(ServiceArchives, AreDeletedOnceTheServiceHasStopped) {
  static const std::string jar = StoredZip({{"note.txt", "embedded"}});
  for (const DeleteOnExitCase& c : kDeleteOnExitCases) {
    SCOPED_TRACE(c.name);
    const char* script = c.end == ServiceEnd::kStopCall      ? "unload-gate {dir}\\unload.gate\nwait-stop stop\n"
                         : c.end == ServiceEnd::kMainThrows ? "throw java.lang.IllegalStateException\n"
                                                            : "unload-gate {dir}\\unload.gate\n";
    ServiceCase service(c.name, script);
    const std::string& directory = service.application.directory;
    service.base = c.base;
    const bool console = std::wstring(c.base) == L"console_launcher.exe";
    if (console) {
      // Its main class: com.example.console.Main.
      WriteBytes(directory + "\\classes\\com\\example\\console\\Main.class", "");
      WriteBytes(directory + "\\classes\\com\\example\\console\\Main.script", Expand(script, directory));
    }
    service.archives = {{"service-lib.jar", kArchiveTime, &jar}};
    Set(service.application, config_id::kExtractionMode, "0");
    Set(service.application, config_id::kDeleteExtractedOnExit, "1");
    Set(service.application, config_id::kServiceStopArguments, "stop");
    if (c.end == ServiceEnd::kNoRuntime) Set(service.application, config_id::kJvmSearchOrder, "");
    const std::string archive = directory + "\\service-lib.jar";
    const std::string gate = directory + "\\unload.gate";

    if (c.end == ServiceEnd::kByHand) {
      Outcome outcome = service.Run({FromUtf8(kRunSwitch)});
      EXPECT_EQ(outcome.exitCode, 0u);
      EXPECT_TRUE(outcome.windows.empty());
      EXPECT_TRUE(WaitForFileGone(archive)) << "the archive was left behind";
      continue;
    }
    if (console) {
      // Its message goes to its console.
      ASSERT_EQ(service.Run({L"-install"}).exitCode, 0u);
    } else {
      service.Install();
    }
    Service control(service.service.name);
    ASSERT_TRUE(control.Start());
    const bool failedStart = c.end == ServiceEnd::kNoRuntime || c.end == ServiceEnd::kMainThrows;
    if (!failedStart) {
      Status running = control.WaitFor(SERVICE_RUNNING);
      ASSERT_EQ(running.state, static_cast<DWORD>(SERVICE_RUNNING));
      if (c.end == ServiceEnd::kStopCall) {
        ASSERT_TRUE(WaitForFile(directory + "\\out.log"));  // main runs
        ASSERT_TRUE(control.Control(SERVICE_CONTROL_STOP).has_value());
      }
      // main (and the stop call) returned, the VM is destroyed; the runtime
      // waits for the gate to go.
      ASSERT_TRUE(WaitForFile(gate));
      EXPECT_TRUE(Exists(archive));
      EXPECT_EQ(ChildProcesses(running.processId, L"tamo.exe"), std::vector<DWORD>{})
          << "the clean-up copy started while the service was still running";
      ASSERT_TRUE(DeleteFileA(gate.c_str()));
    }
    Status stopped = control.WaitFor(SERVICE_STOPPED);
    EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(stopped.win32ExitCode,
              failedStart ? static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR) : 0u);
    EXPECT_TRUE(WaitForFileGone(archive)) << "the archive was left behind";
  }
}

// ---------------------------------------------------------------- real VM

// The service on a real Java VM (VANTREL_REAL_JAVA_VM; skipped without one):
// its main class comes from the archive the launcher carries and extracts.
// -uninstall stops the running service through the stop call, removes it,
// and the archive is deleted once the service has stopped.
TEST(ServiceRealVm, UninstallStopsTheRunningServiceAndItsArchiveGoes) {
  std::string why;
  std::wstring runtime = RealJavaVmPath(&why);
  if (runtime.empty()) GTEST_SKIP() << "real-vm tier: " << why;
  static const std::string jar = ReadBytes(Narrow(PathBesideThisProgram(L"service_main.jar")));
  ASSERT_FALSE(jar.empty()) << "service_main.jar was not built (javac and jar are needed)";
  ServiceCase service("VtRealVm", "");
  const std::string& directory = service.application.directory;
  // Only the archive holds the main class.
  RemoveTree(directory + "\\classes");
  service.archives = {{"service-main.jar", kArchiveTime, &jar}};
  const std::string started = directory + "\\started.txt";
  const std::string archive = directory + "\\service-main.jar";
  Set(service.application, config_id::kJvmPath, Narrow(runtime));
  Set(service.application, config_id::kExtractionMode, "0");
  Set(service.application, config_id::kDeleteExtractedOnExit, "1");
  Set(service.application, config_id::kServiceStartArguments, "\"" + started + "\"");
  Set(service.application, config_id::kServiceStopArguments, "stop");
  service.Install();
  DWORD processId = 0;
  {
    Service control(service.service.name);
    ASSERT_TRUE(control.Start());
    Status running = control.WaitFor(SERVICE_RUNNING);
    ASSERT_EQ(running.state, static_cast<DWORD>(SERVICE_RUNNING));
    processId = running.processId;
  }
  UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  ASSERT_TRUE(process);
  // Written by main once it runs.
  for (DWORD waited = 0; waited < kTimeoutMs && ReadBytes(started) != "running"; waited += 100) Sleep(100);
  ASSERT_EQ(ReadBytes(started), "running") << "main did not run";
  EXPECT_TRUE(Exists(archive));

  Outcome removed = RunLauncher(Launcher(service.launcher, {L"-uninstall"}));
  ExpectOnlyWindow(removed, "Information", "Servicio VtRealVm detenido.\nServicio desinstalado: VtRealVm");
  EXPECT_EQ(removed.exitCode, 0u);
  EXPECT_FALSE(ServiceExists("VtRealVm"));
  EXPECT_EQ(WaitForSingleObject(process.get(), kStateTimeoutMs), WAIT_OBJECT_0);
  EXPECT_TRUE(WaitForFileGone(archive)) << "the archive was left behind";
}

// ---------------------------------------------------------------- restarts

constexpr char kRestartedService[] = "VtRestart";

// Where ServiceCase puts the launcher of a service, without clearing it.
std::string ExistingCaseLauncher(const std::string& serviceName) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  return Narrow(base) + "vt-vm-" + DirectoryName(serviceName) + "\\tamo.exe";
}

// A service installed with a description is still there when Wine's control
// manager starts again (a new session, as after a reboot): it starts, stops
// and is removed. Two runs of service_restart_test.sh, with the session's
// server ended in between: VANTREL_SERVICE_PHASE "install", then "restarted".
TEST(ServiceAcrossSessions, DescribedServiceStartsStopsAndUninstallsAfterARestart) {
  const char* phase = std::getenv("VANTREL_SERVICE_PHASE");
  if (phase == nullptr) {
    GTEST_SKIP() << "needs a restart of the Wine session: ctest -R '^ServiceAcrossSessions\\.' runs it "
                    "through tests/e2e/service_restart_test.sh";
  }
  const std::string description = "Servidor de Tamo, 100% %s";
  if (std::string(phase) == "install") {
    ServiceCase service(kRestartedService, "write {dir}\\started.txt up\nwait-stop stop\n");
    Set(service.application, config_id::kServiceDescription, description);
    Set(service.application, config_id::kServiceStopArguments, "stop");
    service.Install();
    service.service.keep = true;
    return;
  }

  std::optional<RegistryRead> stored = ReadValue(kServiceKey + std::string(kRestartedService), "Description");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->bytes, description + std::string(1, '\0'));
  const std::string launcher = ExistingCaseLauncher(kRestartedService);
  const std::string started = launcher.substr(0, launcher.rfind('\\')) + "\\started.txt";
  DeleteFileA(started.c_str());
  {
    Service control(kRestartedService);
    ASSERT_TRUE(control) << "the control manager no longer knows the service";
    ASSERT_TRUE(control.Start()) << "error " << GetLastError();
    ASSERT_EQ(control.WaitFor(SERVICE_RUNNING).state, static_cast<DWORD>(SERVICE_RUNNING));
    ASSERT_TRUE(WaitForFile(started));
    ASSERT_TRUE(control.Control(SERVICE_CONTROL_STOP).has_value());
    Status stopped = control.WaitFor(SERVICE_STOPPED);
    EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(stopped.win32ExitCode, 0u);
  }
  Outcome removed = RunLauncher(Launcher(FromUtf8(launcher), {L"-uninstall"}));
  ExpectOnlyWindow(removed, "Information", std::string("Servicio desinstalado: ") + kRestartedService);
  EXPECT_EQ(removed.exitCode, 0u);
  EXPECT_FALSE(ServiceExists(kRestartedService));
}

// ---------------------------------------------------------------- event log

TEST(ServiceEventLog, RuntimeNotFoundLogsBothErrors) {
  REQUIRE_EVENT_LOG();
  ServiceCase service("VtLogNoRuntime", "args\n");
  Set(service.application, config_id::kJvmSearchOrder, "");
  service.Install();
  EventLog log;
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  Status stopped = control.WaitFor(SERVICE_STOPPED);
  EXPECT_EQ(stopped.win32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
  EXPECT_EQ(stopped.serviceExitCode, 1013u);
  // The configured message, with the search's report appended as details.
  const std::string width = sizeof(void*) == 4 ? "32-bit" : "64-bit";
  const std::string missing = std::string(kJavaVersionMissing) +
                              "\n\nDetails:\nJava runtime search (order \"\", Java 1.6 or later, " + width +
                              "):\r\nNo search step is configured.\r\n";
  EXPECT_EQ(log.WaitForEvents(3), (std::vector<Event>{
                                      {false, "Servicio VtLogNoRuntime iniciado."},
                                      {true, missing},
                                      {true, "El servicio VtLogNoRuntime no se puede iniciar."},
                                  }));
}

// A launcher built in UTF-8 logs its configured messages in any language:
// here Russian, exactly (Wine's log shows the UTF-16 text the event log got).
TEST(ServiceEventLog, Utf8LauncherLogsItsConfiguredMessagesExactly) {
  REQUIRE_EVENT_LOG();
  ServiceCase service("VtLogUtf8", "");
  service.base = L"unicode_launcher.exe";  // main class com.example.unicode.Main
  service.codePage = CP_UTF8;
  const std::string& directory = service.application.directory;
  WriteBytes(directory + "\\classes\\com\\example\\unicode\\Main.class", "");
  WriteBytes(directory + "\\classes\\com\\example\\unicode\\Main.script", "args\n");
  Set(service.application, config_id::kMsgServiceInstalled, "Servicio instalado: %s");
  Set(service.application, config_id::kMsgServiceStarted, "Служба %s запущена.");
  Set(service.application, config_id::kMsgServiceStopped, "Служба %s остановлена: αβγ 中文.");
  service.Install();
  EventLog log;
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  Status stopped = control.WaitFor(SERVICE_STOPPED);
  EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(stopped.win32ExitCode, 0u);
  EXPECT_EQ(log.WaitForEvents(2), (std::vector<Event>{
                                      {false, "Служба VtLogUtf8 запущена."},
                                      {false, "Служба VtLogUtf8 остановлена: αβγ 中文."},
                                  }));
}

TEST(ServiceEventLog, MessageBeforeConnectingGoesToTheEventLog) {
  REQUIRE_EVENT_LOG();
  ServiceCase service("VtLogEarly", "");
  UseDamagedArchiveLauncher(service, "args\n");
  service.Install();
  EventLog log;
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  EXPECT_EQ(control.WaitFor(SERVICE_STOPPED).state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(log.WaitForEvents(3), (std::vector<Event>{
                                      {true, kDamagedArchives},
                                      {false, "Servicio VtLogEarly iniciado."},
                                      {false, "Servicio VtLogEarly detenido."},
                                  }));
}

// A stop control that comes once the VM is destroyed, while the runtime is
// being unloaded (the test runtime holds the unload until the test deletes
// the gate file) and before the stop is reported, only reports: nothing
// calls into the unloaded runtime, and the service stops normally. Under
// Wine a crash of the stop thread would not end the process (Wine's debugger
// holds the thread while the others report the stop), but Wine reports it on
// the service's standard error, which is the event-log session's log.
TEST(ServiceEventLog, StopAfterVmDestroyedOnlyReports) {
  REQUIRE_EVENT_LOG();
  ServiceCase service("VtStopAfterVm", "unload-gate {dir}\\unload.gate\n");
  service.Install();
  EventLog log;
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  const std::string gate = service.application.directory + "\\unload.gate";
  ASSERT_TRUE(WaitForFile(gate));
  Status unloading = control.Query();
  ASSERT_EQ(unloading.state, static_cast<DWORD>(SERVICE_RUNNING));
  UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, unloading.processId));
  ASSERT_TRUE(process);

  std::optional<Status> stopping = control.Control(SERVICE_CONTROL_STOP);
  ASSERT_TRUE(stopping.has_value());
  EXPECT_EQ(stopping->state, static_cast<DWORD>(SERVICE_STOP_PENDING));
  ASSERT_TRUE(DeleteFileA(gate.c_str()));

  ASSERT_EQ(WaitForSingleObject(process.get(), kStateTimeoutMs), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  Status stopped = control.WaitFor(SERVICE_STOPPED);
  EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(stopped.win32ExitCode, 0u);
  EXPECT_EQ(stopped.serviceExitCode, 0u);
  EXPECT_EQ(log.WaitForEvents(2), (std::vector<Event>{
                                      {false, "Servicio VtStopAfterVm iniciado."},
                                      {false, "Servicio VtStopAfterVm detenido."},
                                  }));
  EXPECT_FALSE(log.Contains("Unhandled")) << "a thread of the service crashed";
}

TEST(ServiceEventLog, StopBySystemExitLogsStartAndStop) {
  REQUIRE_EVENT_LOG();
  ServiceCase service("VtLogExit", "wait-stop never\n");
  Set(service.application, config_id::kServiceStopBySystemExit, "1");
  service.Install();
  EventLog log;
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  ASSERT_EQ(control.WaitFor(SERVICE_RUNNING).state, static_cast<DWORD>(SERVICE_RUNNING));
  ASSERT_TRUE(control.Control(SERVICE_CONTROL_STOP).has_value());
  Status stopped = control.WaitFor(SERVICE_STOPPED);
  EXPECT_EQ(stopped.win32ExitCode, 0u);
  EXPECT_EQ(log.WaitForEvents(2), (std::vector<Event>{
                                      {false, "Servicio VtLogExit iniciado."},
                                      {false, "Servicio VtLogExit detenido."},
                                  }));
}

// A class-not-found report longer than an event-log entry may hold (a class
// path of many archives) is shortened, and the entry says so at its top:
// ReportEvent would refuse the whole entry. Wine's log shows each entry's
// first characters only, and Wine takes entries of any length.
TEST(ServiceEventLog, LongClassNotFoundReportIsShortenedToFitItsEntry) {
  REQUIRE_EVENT_LOG();
  ServiceCase service("VtLogLongReport", "args\n");
  const std::string lib = service.application.directory + "\\lib";
  for (int i = 0; i < 400; ++i) {
    WriteBytes(lib + "\\library-" + std::to_string(1000 + i) + "-with-a-name-long-enough-to-fill-the-report.jar", "");
  }
  Set(service.application, config_id::kClassPath, lib);
  service.Install();
  EventLog log;
  Service control(service.service.name);
  ASSERT_TRUE(control.Start());
  // main cannot run: a failed start.
  Status stopped = control.WaitFor(SERVICE_STOPPED);
  EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(stopped.win32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
  EXPECT_EQ(stopped.serviceExitCode, 1013u);
  std::vector<Event> events = log.WaitForEvents(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (Event{false, "Servicio VtLogLongReport iniciado."}));
  const std::string top = std::string(kClassNotFound) +
                          "\n\nDetails (shortened: an event-log entry holds at most 31839 characters):\n"
                          "Exception in thread \"main\" \r\nClass path given to the Java VM:\r\n";
  EXPECT_TRUE(events[1].isError);
  EXPECT_EQ(events[1].text.substr(0, top.size()), top);
  EXPECT_EQ(events[2], (Event{true, "El servicio VtLogLongReport no se puede iniciar."}));
}

struct StopTimeoutCase {
  const char* name;
  const char* script;
  bool stopBySystemExit;
  std::vector<const char*> errorsBeforeTimeout;  // "%s": the service name
  bool failedStart;                             // reported as a failed start
};

// A stop that the Java side does not carry out ends after 30 s with the
// time-out message. A stop call that returns counts as a normal stop; an exit
// that the Java side refuses is a failed stop action.
const StopTimeoutCase kStopTimeoutCases[] = {
    // The application's thread outlives every main call.
    {"VtLogIgnoresStop", "thread 120000\nwrite {dir}\\started.txt up\n", false, {}, false},
    {"VtLogRefusesExit", "refuse-exit exit refused\nthread 120000\nwrite {dir}\\started.txt up\n", true,
     {"Error invocando m\xC3\xA9todo: exit(int)"}, true},
};

TEST(ServiceEventLog, StopNotCarriedOutTimesOutAfterThirtySeconds) {
  REQUIRE_EVENT_LOG();
  for (const StopTimeoutCase& c : kStopTimeoutCases) {
    SCOPED_TRACE(c.name);
    ServiceCase service(c.name, c.script);
    Set(service.application, config_id::kServiceStopBySystemExit, c.stopBySystemExit ? "1" : "0");
    service.Install();
    EventLog log;
    Service control(service.service.name);
    ASSERT_TRUE(control.Start());
    ASSERT_EQ(control.WaitFor(SERVICE_RUNNING).state, static_cast<DWORD>(SERVICE_RUNNING));
    // main has run.
    std::string started = service.application.directory + "\\started.txt";
    for (DWORD waited = 0; waited < kStateTimeoutMs && ReadBytes(started).empty(); waited += 100) Sleep(100);
    ASSERT_FALSE(ReadBytes(started).empty()) << "main did not run";
    auto stopAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(control.Control(SERVICE_CONTROL_STOP).has_value());
    Sleep(2000);
    EXPECT_EQ(control.Query().state, static_cast<DWORD>(SERVICE_STOP_PENDING));

    Status stopped = control.WaitFor(SERVICE_STOPPED, 60000);
    auto waited = std::chrono::steady_clock::now() - stopAt;
    EXPECT_EQ(stopped.state, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_GE(waited, std::chrono::seconds(29));
    EXPECT_EQ(stopped.win32ExitCode, c.failedStart ? static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR) : 0u);
    EXPECT_EQ(stopped.serviceExitCode, c.failedStart ? 1013u : 0u);

    std::vector<Event> expected = {{false, "Servicio " + service.service.name + " iniciado."}};
    for (const char* error : c.errorsBeforeTimeout) expected.push_back({true, error});
    expected.push_back({true, "The " + service.service.name +
                                  " service has timed out during a stop request and will be terminated."});
    if (c.failedStart) {
      expected.push_back({true, "El servicio " + service.service.name + " no se puede iniciar."});
    } else {
      expected.push_back({false, "Servicio " + service.service.name + " detenido."});
    }
    EXPECT_EQ(log.WaitForEvents(expected.size()), expected);
  }
}

}  // namespace
