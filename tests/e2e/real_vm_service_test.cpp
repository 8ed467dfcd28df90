// A service launcher made by the builder from real_vm/service.toml, running
// real bytecode on a real Java runtime under Wine's service control
// manager: installed by its own switch, started and stopped through `sc`,
// with the start and stop arguments reaching main, the process ending
// cleanly, the events the service logs, and its extracted archive deleted
// after the stop.
//
// Wine prints each event-log text on its "eventlog" debug channel, which a
// service inherits from services.exe: CTest runs this program in the
// session service_event_log, started with that channel on, and names the
// session's log in VANTREL_SERVICE_EVENT_LOG (tests/e2e/CMakeLists.txt).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/real_vm_case.h"

namespace {

constexpr char kServiceName[] = "VtRealVmDaemon";

// Removes the service, if installed, when the test ends.
struct InstalledService {
  InstalledService() { Remove(); }
  ~InstalledService() { Remove(); }
  static void Remove() {
    UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    UniqueServiceHandle service(OpenServiceA(manager.get(), kServiceName, SERVICE_ALL_ACCESS));
    if (!service) return;
    SERVICE_STATUS status;
    ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    DeleteService(service.get());
  }
};

SERVICE_STATUS_PROCESS QueryStatus() {
  UniqueServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  UniqueServiceHandle service(OpenServiceA(manager.get(), kServiceName, SERVICE_QUERY_STATUS));
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                       &needed);
  return status;
}

SERVICE_STATUS_PROCESS WaitForState(DWORD state) {
  SERVICE_STATUS_PROCESS status = QueryStatus();
  for (DWORD waited = 0; status.dwCurrentState != state && waited < kRealVmTimeoutMs; waited += 100) {
    Sleep(100);
    status = QueryStatus();
  }
  return status;
}

// The events logged since the object was made, from the lines
// `...:eventlog:ReportEventW L"TEXT"` of the session's log (ASCII texts).
class EventLog {
 public:
  EventLog() : start_(Read().size()) {}

  std::vector<std::string> Events() const {
    std::string all = Read();
    std::vector<std::string> events;
    constexpr char kMarker[] = "eventlog:ReportEventW L\"";
    for (std::size_t at = start_; (at = all.find(kMarker, at)) != std::string::npos;) {
      std::size_t begin = at + sizeof kMarker - 1;
      std::size_t end = all.find('\n', begin);
      if (end == std::string::npos) break;
      std::string line = all.substr(begin, end - begin);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.back() == '"') line.pop_back();
      bool error = all.rfind(":err:eventlog:", at) != std::string::npos &&
                   all.rfind('\n', at) < all.rfind(":err:eventlog:", at);
      events.push_back((error ? "error: " : "info: ") + line);
      at = end;
    }
    return events;
  }

  std::vector<std::string> WaitForEvents(std::size_t count) const {
    std::vector<std::string> events = Events();
    for (DWORD waited = 0; events.size() < count && waited < kRealVmTimeoutMs; waited += 100) {
      Sleep(100);
      events = Events();
    }
    return events;
  }

 private:
  static std::string Read() {
    const char* path = std::getenv("VANTREL_SERVICE_EVENT_LOG");
    return path != nullptr ? ReadFileBytes(FromUtf8(path)).value_or("") : "";
  }
  std::size_t start_;
};

std::vector<std::string> FilesIn(const std::wstring& directory, const std::wstring& prefix = L"") {
  std::vector<std::string> files;
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileW((directory + L"\\*").c_str(), &found));
  if (!find) return files;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (std::string& file : FilesIn(directory + L"\\" + name, prefix + name + L"\\")) files.push_back(file);
    } else {
      files.push_back(ToUtf8(prefix + name));
    }
  } while (FindNextFileW(find.get(), &found));
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RealVmService, StartAndStopThroughScReachMain) {
  if (std::getenv("VANTREL_SERVICE_EVENT_LOG") == nullptr) {
    GTEST_SKIP() << "needs the event-log session: ctest -R '^RealVmService\\.' runs it there";
  }
  InstalledService installed;
  std::wstring root = MakeCaseRoot(L"service");
  std::wstring folder = root + L"\\Daemon";
  MakeApplicationFolder(folder, L"real_vm_service.exe");
  const std::vector<std::string> shipped = FilesIn(folder);

  RunResult install = RunProgram(folder + L"\\app.exe", {L"-install"}, root);
  EXPECT_EQ(install.exitCode, 0u);
  ASSERT_EQ(install.windows.size(), 1u);
  EXPECT_EQ(install.windows[0].text, std::string("Service installed: ") + kServiceName);

  EventLog log;
  PromptResult start = RunPrompt(root, L"sc start VtRealVmDaemon");
  EXPECT_EQ(start.exitCode, 0u) << start.out << start.err;
  SERVICE_STATUS_PROCESS running = WaitForState(SERVICE_RUNNING);
  ASSERT_EQ(running.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running.dwProcessId));
  ASSERT_TRUE(process);
  // Daemon prints its thread's name first. The launcher names the threads
  // it attaches ("main", "Vantrel stopper thread"); this runtime ignores the
  // name given to AttachCurrentThread, and Thread.getName() returns null.
  const std::string started = "null: [start] [two words]\r\n";
  std::wstring out = folder + L"\\out.log";
  for (DWORD waited = 0; ReadFileBytes(out) != started && waited < kRealVmTimeoutMs; waited += 100) Sleep(100);
  EXPECT_EQ(ReadFileBytes(out), started);

  PromptResult stop = RunPrompt(root, L"sc stop VtRealVmDaemon");
  EXPECT_EQ(stop.exitCode, 0u) << stop.out << stop.err;
  SERVICE_STATUS_PROCESS stopped = WaitForState(SERVICE_STOPPED);
  EXPECT_EQ(stopped.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(stopped.dwWin32ExitCode, 0u);
  EXPECT_EQ(stopped.dwServiceSpecificExitCode, 0u);
  ASSERT_EQ(WaitForSingleObject(process.get(), kRealVmTimeoutMs), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  // The stop call's line comes before it releases the start call.
  EXPECT_EQ(ReadFileBytes(out), started + "null: [stop] [now]\r\nstart returns\r\n");
  EXPECT_EQ(log.WaitForEvents(2), (std::vector<std::string>{"info: Service VtRealVmDaemon started.",
                                                             "info: Service VtRealVmDaemon stopped."}));

  // The clean-up copy deletes the extracted archive once the service's
  // process has ended.
  std::vector<std::string> expected = shipped;
  expected.push_back("out.log");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> left = FilesIn(folder);
  for (DWORD waited = 0; left != expected && waited < kRealVmTimeoutMs; waited += 100) {
    Sleep(100);
    left = FilesIn(folder);
  }
  EXPECT_EQ(left, expected);

  RunResult uninstall = RunProgram(folder + L"\\app.exe", {L"-uninstall"}, root);
  EXPECT_EQ(uninstall.exitCode, 0u);
  ASSERT_EQ(uninstall.windows.size(), 1u);
  EXPECT_EQ(uninstall.windows[0].text, std::string("Service removed: ") + kServiceName);
}

}  // namespace
