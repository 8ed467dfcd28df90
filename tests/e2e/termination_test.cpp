// How the launcher's process ends while the VM runs: System.exit through the
// exit hook (with its clean-up), and console control events on the legacy
// platform, where the launcher absorbs a log-off but passes Ctrl+C on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/archive_case.h"
#include "tests/e2e/launcher_case.h"

#include <tlhelp32.h>

#include "base/unique_handle.h"
#include "tests/support/watch/watch.h"

namespace {

constexpr DWORD kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT
// The single-instance mutex is named after the main class, in slash form.
constexpr wchar_t kInstanceMutex[] = L"com/tamo/ui/TamoLauncher";

// The one archive the launchers here carry.
const std::string kArchiveBytes = "PK archive bytes";

bool WaitUntilGone(const std::string& path, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    Sleep(100);
  }
  return false;
}

// The number of running processes that the process `parentId` started.
std::size_t ChildrenOf(DWORD parentId) {
  HANDLE taken = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (taken == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "no process snapshot: error " << GetLastError();
    return 0;
  }
  UniqueHandle snapshot(taken);
  std::size_t count = 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == parentId && entry.th32ProcessID != parentId) ++count;
  }
  return count;
}

// Waits until no process started by `parentId` runs any more.
bool WaitForChildren(DWORD parentId, DWORD timeoutMs) {
  for (DWORD waited = 0; waited < timeoutMs; waited += 100) {
    if (ChildrenOf(parentId) == 0) return true;
    Sleep(100);
  }
  return false;
}

// System.exit in window mode: the exit hook closes the single-instance mutex
// and, when asked to, starts the clean-up child for the extracted archive,
// before the process ends with the code given to System.exit.
TEST(Exit, SystemExitCleansUpBeforeTheProcessEnds) {
  for (bool deleteOnExit : {false, true}) {
    Application application = MakeApplication(deleteOnExit ? "exit-delete" : "exit-keep", "exit 3\n");
    Set(application, config_id::kDeleteExtractedOnExit, deleteOnExit ? "1" : "0");
    Set(application, config_id::kExtractionMode, "0");
    std::wstring launcher = MakeLauncher(application.directory, application.settings);
    WriteArchiveResource(launcher, {{"app.jar", kArchiveTime, &kArchiveBytes}});
    std::string trace = application.directory + "\\trace.txt";

    LaunchOptions options;
    options.program = launcher;
    options.environment = {{L"JAVA_HOME", std::nullopt},
                           {L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)},
                           {L"VANTREL_TEST_JVM_PROBE_MUTEX", kInstanceMutex}};
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    EXPECT_EQ(process.RunToEnd(kTimeoutMs), 3u);
    EXPECT_TRUE(process.windows().empty());
    EXPECT_EQ(TraceLines(trace, "exit hook"), std::vector<std::string>{"exit hook 3"});
    EXPECT_EQ(TraceLines(trace, "at exit:"), std::vector<std::string>{"at exit: mutex released"});

    // The archive was extracted beside the launcher; the clean-up child,
    // which waits for the launcher to end, removes it.
    std::string archive = application.directory + "\\app.jar";
    if (deleteOnExit) {
      EXPECT_TRUE(WaitUntilGone(archive, kTimeoutMs));
    } else {
      // Any clean-up child was started before the launcher ended: once none
      // is left running, whatever it would have deleted is gone.
      EXPECT_TRUE(WaitForChildren(process.processId(), kTimeoutMs)) << "a child of the launcher still runs";
      EXPECT_EQ(ChildrenOf(process.processId()), 0u) << "a clean-up child was started";
      EXPECT_EQ(ReadBytes(archive), "PK archive bytes");
    }
  }
}

// delete-on-exit holds however the run ends: main returned (the VM
// destroyed once the application's other thread has ended too), main threw
// (after its message), or no runtime was found (after the message). main
// waits for the test's cue, so the archive is seen in place while the
// application runs; without a runtime it is seen while the message shows.
TEST(Exit, DeleteOnExitHoweverTheRunEnds) {
  struct EndCase {
    const char* name;
    const char* ending;  // nullptr: no runtime is found
    DWORD exitCode;
    std::vector<std::string> texts;
  };
  const EndCase cases[] = {
      {"delete-returned", "out returning\nthread 300 late\n", 0, {}},
      {"delete-thrown", "throw java.lang.IllegalStateException boom\n", 0xFFFFFFFF,
       {"Error invocando m\xC3\xA9todo: main(java/lang/String[])"}},
      {"delete-no-runtime", nullptr, 0xFFFFFFFF, {kJavaVersionMissing}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Application application = MakeApplication(c.name, "");
    std::string cue = application.directory + "\\go";
    WriteBytes(application.directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.script",
               "wait-file " + cue + "\n" + (c.ending != nullptr ? c.ending : ""));
    Set(application, config_id::kDeleteExtractedOnExit, "1");
    Set(application, config_id::kExtractionMode, "0");
    if (c.ending == nullptr) Set(application, config_id::kJvmSearchOrder, "");
    std::wstring launcher = MakeLauncher(application.directory, application.settings);
    WriteArchiveResource(launcher, {{"app.jar", kArchiveTime, &kArchiveBytes}});
    std::string archive = application.directory + "\\app.jar";

    LaunchOptions options;
    options.program = launcher;
    options.environment = {{L"JAVA_HOME", std::nullopt}};
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    std::string seen;
    if (c.ending != nullptr) {
      for (DWORD waited = 0; waited < kTimeoutMs && ReadBytes(archive).empty(); waited += 100) Sleep(100);
      seen = ReadBytes(archive);
      WriteBytes(cue, "");
    }
    EXPECT_EQ(process.RunToEnd(kTimeoutMs, CloseAction::kOk,
                               [&](const WatchedWindow&) {
                                 if (c.ending == nullptr) seen = ReadBytes(archive);
                               }),
              c.exitCode);
    EXPECT_EQ(seen, "PK archive bytes");
    std::vector<std::string> texts;
    for (const WatchedWindow& window : process.windows()) texts.push_back(window.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_TRUE(WaitUntilGone(archive, kTimeoutMs)) << "the archive is still there";
    if (c.exitCode == 0) EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), "returning\r\nlate\r\n");
  }
}

// Runs kernel32's console control routine on a new thread of the process,
// as the system does when it delivers a console control event. The thread
// ends once the process's handlers have run: a handler that takes the event
// returns, the system's default handler ends the process on that thread.
UniqueHandle DeliverControlEvent(DWORD processId, DWORD event) {
  auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernelbase.dll"), "CtrlRoutine")));
  if (routine == nullptr) return UniqueHandle();
  UniqueHandle process(OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                       PROCESS_VM_WRITE | PROCESS_VM_READ,
                                   FALSE, processId));
  if (!process) return UniqueHandle();
  return UniqueHandle(
      CreateRemoteThread(process.get(), nullptr, 0, routine, reinterpret_cast<void*>(UINT_PTR{event}), 0, nullptr));
}

bool IsRunning(const WatchedProcess& process) { return WaitForSingleObject(process.process(), 0) == WAIT_TIMEOUT; }

// The handler goes in after the VM has been created, on the legacy platform
// in window mode. A log-off then leaves the launcher running and Ctrl+C
// still ends it as the system's default handler does; on NT no handler is
// installed, so a log-off ends it too.
//
// Wine delivers a control event by running kernelbase's CtrlRoutine on a new
// thread of the target process, which is what the test does directly: Wine
// has no log-off to send, and GenerateConsoleCtrlEvent sends only Ctrl+C and
// Ctrl+Break.
//
// main waits for a second call that never comes, so nothing but a control
// event can end the process: an end seen after one is that event's doing.
TEST(ConsoleControl, LogOffIsAbsorbedOnTheLegacyPlatformAndCtrlCPassedOn) {
  // Under Wine a windowed program started from a console program is
  // attached to that console; on Windows it would have none.
  FreeConsole();
  for (bool legacy : {true, false}) {
    SCOPED_TRACE(legacy ? "legacy" : "NT");
    std::optional<LegacyPlatform> platform;
    if (legacy) platform.emplace("tamo.exe");
    Application application =
        MakeApplication(legacy ? "control-legacy" : "control-nt", "out started\nwait-stop never\n");
    std::string trace = application.directory + "\\trace.txt";
    LaunchOptions options;
    options.program = MakeLauncher(application.directory, application.settings);
    options.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}};
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    // main runs once the streams are set up, after the handler went in, and
    // now waits.
    for (DWORD waited = 0; waited < kTimeoutMs && TraceLines(trace, "wait-stop waits").empty() && IsRunning(process);
         waited += 100) {
      Sleep(100);
    }
    ASSERT_EQ(TraceLines(trace, "wait-stop waits").size(), 1u) << ReadBytes(trace);
    ASSERT_TRUE(IsRunning(process));

    UniqueHandle logOff = DeliverControlEvent(process.processId(), CTRL_LOGOFF_EVENT);
    ASSERT_TRUE(logOff) << "error " << GetLastError();
    ASSERT_EQ(WaitForSingleObject(logOff.get(), kTimeoutMs), WAIT_OBJECT_0) << "the log-off was not handled";
    if (legacy) {
      // Its handlers have all run and the launcher's took it: still running.
      EXPECT_TRUE(IsRunning(process)) << "a log-off ended the launcher";
      UniqueHandle controlC = DeliverControlEvent(process.processId(), CTRL_C_EVENT);
      ASSERT_TRUE(controlC) << "error " << GetLastError();
    }
    // The system's default handler ends the process: on Windows with
    // STATUS_CONTROL_C_EXIT, under Wine with 0.
    std::optional<DWORD> exitCode = process.WaitForExit(kTimeoutMs);
    ASSERT_NE(exitCode, std::nullopt) << (legacy ? "Ctrl+C" : "a log-off on NT") << " did not end the launcher";
    EXPECT_TRUE(*exitCode == kControlCExit || *exitCode == 0) << std::hex << *exitCode;
    EXPECT_EQ(TraceLines(trace, "wait-stop woken"), std::vector<std::string>{}) << "main ended by itself";
  }
}

}  // namespace
