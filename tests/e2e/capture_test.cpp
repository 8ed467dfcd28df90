// Output capture as a person meets it: what the details of an error hold
// (the runtime's complaint about a refused option, an unfinished last line,
// only what came after an earlier error), the hidden console read back on the
// legacy platform, and a run that goes on uncaptured and silent when the
// capture pipe cannot be made.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

constexpr char kInvokeFailed[] = "Error invocando m\xC3\xA9todo: main(java/lang/String[])";
constexpr char kAborted[] = "JVM has aborted due to an internal error.";
constexpr DWORD kAbortExitCode = 3;

bool RunningOnWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

void CaptureBothStreams(Application& application) {
  Set(application, config_id::kStdOutMode, "2");
  Set(application, config_id::kStdErrMode, "2");
}

// The runtime's complaint about a configured option goes through its
// "vfprintf" hook, which the launcher gives before every configured option:
// it becomes the details of the failure whether or not standard error is
// captured (a runtime whose C runtime took its standard error before the
// launcher ran sends nothing written there to the launcher).
TEST(CaptureDetails, RefusedOptionShowsTheRuntimeComplaint) {
  struct Case {
    const char* name;
    const char* errMode;
  };
  for (const Case& c : {Case{"capture-refused-option", "2"}, Case{"capture-refused-option-err-free", "0"}}) {
    SCOPED_TRACE(c.name);
    Application application = MakeApplication(c.name, "out never\n");
    Set(application, config_id::kStdOutMode, "2");
    Set(application, config_id::kStdErrMode, c.errMode);
    Set(application, config_id::kJvmOptions, "-Dok=1 -Xbogus");
    Outcome outcome = RunApplication(application);
    ASSERT_EQ(outcome.windows.size(), 1u);
    EXPECT_EQ(outcome.windows[0].text, kCannotCreate + TestRuntimePath());
    EXPECT_EQ(outcome.windows[0].details, "Unrecognized option: -Xbogus\r\n");
    EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  }
}

// A last System.err.print without a line feed is still unfinished when the
// VM aborts; it is kept, where it was written: before the VM's banner.
TEST(CaptureDetails, UnfinishedLastLineIsKept) {
  Application application = MakeApplication("capture-unfinished", "out first\nerr-print no line end\nabort\n");
  CaptureBothStreams(application);
  Outcome outcome = RunApplication(application);
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].text, kAborted);
  EXPECT_EQ(outcome.windows[0].details,
            "first\r\nno line end#\r\n# A fatal error has been detected by the Java Runtime Environment:\r\n#\r\n");
  EXPECT_EQ(outcome.exitCode, kAbortExitCode);
}

// What the application wrote just before main failed is in the pipe, perhaps
// not read yet, when the launcher takes the details: it is read first. main
// ends with a ThreadDeath, which the VM describes without a word (no VM
// message that would have the pipe read earlier), right after a burst of
// output that the reader may not have caught up with. Run many times, a few
// launchers at once, so that a race with the reader shows.
TEST(CaptureDetails, LineWrittenJustBeforeTheFailureIsAlwaysThere) {
  constexpr int kRuns = 200;
  constexpr int kAtOnce = 4;
  Application application = MakeApplication(
      "capture-last-line", "out-bulk 20000\nout the last line\nthrow java.lang.ThreadDeath\n");
  CaptureBothStreams(application);
  Set(application, config_id::kAllowMultipleInstances, "1");
  LaunchOptions options;
  options.program = MakeLauncher(application.directory, application.settings);
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  // The newest whole lines that fit in the captured text's 8191 characters.
  std::string expected = "the last line\r\n";
  while (expected.size() + 100 <= 8191) expected.insert(0, std::string(98, 'x') + "\r\n");
  int passed = 0;
  for (int run = 0; run < kRuns; run += kAtOnce) {
    std::vector<std::unique_ptr<WatchedProcess>> processes;
    for (int i = 0; i < kAtOnce; ++i) {
      processes.push_back(std::make_unique<WatchedProcess>());
      ASSERT_TRUE(processes.back()->Start(options));
    }
    for (auto& process : processes) {
      DWORD exitCode = process->RunToEnd(kTimeoutMs);
      bool good = exitCode == kFailureExitCode && process->windows().size() == 1 &&
                  process->windows()[0].text == kInvokeFailed && process->windows()[0].details == expected;
      if (good) {
        ++passed;
        continue;
      }
      ADD_FAILURE() << "after " << passed << " good runs: exit code " << exitCode << ", windows "
                    << testing::PrintToString(process->windows().size())
                    << (process->windows().empty() ? std::string() : ", details " + process->windows()[0].details);
      return;
    }
  }
  EXPECT_EQ(passed, kRuns);
}

// 1 MB in 100-byte lines, then the failure: the details hold the newest
// whole lines that fit, nothing cut. With the failure's own text (read
// early, as its VM message comes) and without (read at the close).
TEST(CaptureDetails, MegabyteBeforeTheFailureLeavesTheNewestWholeLines) {
  constexpr long kBytes = 1048576;
  for (const char* thrown : {"java.lang.IllegalStateException", "java.lang.ThreadDeath"}) {
    SCOPED_TRACE(thrown);
    bool described = std::string(thrown) != "java.lang.ThreadDeath";
    Application application =
        MakeApplication(described ? "capture-megabyte" : "capture-megabyte-silent",
                        "out-bulk " + std::to_string(kBytes) + "\nthrow " + thrown + (described ? " full" : "") + "\n");
    CaptureBothStreams(application);
    Outcome outcome = RunApplication(application);
    ASSERT_EQ(outcome.windows.size(), 1u);
    EXPECT_EQ(outcome.windows[0].text, kInvokeFailed);
    // All that was written, line by line: the application's lines (98 "x"
    // and CR LF; the last one shorter), then the failure, whose first line
    // the VM begins through its hook.
    std::vector<std::string> lines;
    for (long left = kBytes; left > 0; left -= 100) {
      long size = left < 100 ? left : 100;
      lines.push_back(std::string(static_cast<std::size_t>(size - 2), 'x') + "\r\n");
    }
    if (described) {
      lines.push_back("Exception in thread \"main\" java.lang.IllegalStateException: full\r\n");
      lines.push_back("\tat com.tamo.ui.TamoLauncher.main(TamoLauncher.script:2)\r\n");
    }
    // The captured text holds 8191 characters.
    std::string newest;
    for (auto line = lines.rbegin(); line != lines.rend() && newest.size() + line->size() <= 8191; ++line) {
      newest.insert(0, *line);
    }
    EXPECT_EQ(outcome.windows[0].details, newest);
    EXPECT_GT(newest.size(), 8000u);
    EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  }
}

// The VM's messages and the application's output keep the order in which
// they were written, each way.
TEST(CaptureDetails, VmMessagesAndApplicationOutputKeepTheirOrder) {
  std::string script;
  std::string expected;
  for (int i = 1; i <= 20; ++i) {
    std::string n = std::to_string(i);
    script += "out application " + n + "\nvfprintf vm " + n + "\nerr application error " + n + "\n";
    expected += "application " + n + "\r\nvm " + n + "\r\napplication error " + n + "\r\n";
  }
  script += "vfprintf vm last\nthrow java.lang.IllegalStateException ordered\n";
  expected += "vm last\r\nException in thread \"main\" java.lang.IllegalStateException: ordered\r\n"
              "\tat com.tamo.ui.TamoLauncher.main(TamoLauncher.script:62)\r\n";
  Application application = MakeApplication("capture-order", script);
  CaptureBothStreams(application);
  Outcome outcome = RunApplication(application);
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].text, kInvokeFailed);
  EXPECT_EQ(outcome.windows[0].details, expected);
}

// 10,000 VM messages as main starts (a runtime started with a verbose
// option): the run goes on and ends normally; a following error shows the
// newest of them.
TEST(CaptureDetails, TenThousandVmMessagesPassThrough) {
  Application quiet = MakeApplication("capture-vm-messages", "vfprintf-repeat 10000 vm message\nout done\n");
  CaptureBothStreams(quiet);
  Outcome ended = RunApplication(quiet);
  EXPECT_EQ(Texts(ended), std::vector<std::string>{});
  EXPECT_EQ(ended.exitCode, 0u);

  Application failing = MakeApplication(
      "capture-vm-messages-failing",
      "vfprintf-repeat 10000 vm message\nthrow java.lang.IllegalStateException after them\n");
  CaptureBothStreams(failing);
  Outcome outcome = RunApplication(failing);
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].text, kInvokeFailed);
  const std::string tail =
      "vm message 9999\r\nvm message 10000\r\nException in thread \"main\" java.lang.IllegalStateException: "
      "after them\r\n\tat com.tamo.ui.TamoLauncher.main(TamoLauncher.script:2)\r\n";
  const std::string& details = outcome.windows[0].details;
  ASSERT_GE(details.size(), tail.size());
  EXPECT_EQ(details.substr(details.size() - tail.size()), tail);
  EXPECT_EQ(details.rfind("vm message ", 0), 0u) << details.substr(0, 40);
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// main fails (first error, left open) and a VM thread aborts a little later
// (second error): the second shows only the VM's banner, printed after the
// first was shown.
TEST(CaptureDetails, SecondErrorShowsOnlyWhatCameAfterTheFirst) {
  Application application = MakeApplication(
      "capture-second", "out before\nthread-abort 1500\nthrow java.lang.IllegalStateException first\n");
  CaptureBothStreams(application);
  LaunchOptions options;
  options.program = MakeLauncher(application.directory, application.settings);
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  std::optional<WatchedWindow> first = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, kInvokeFailed);
  EXPECT_EQ(first->details.rfind("before\r\n", 0), 0u) << first->details;
  EXPECT_NE(first->details.find("java.lang.IllegalStateException: first"), std::string::npos) << first->details;
  std::optional<WatchedWindow> second = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, kAborted);
  EXPECT_EQ(second->details, "#\r\n# A fatal error has been detected by the Java Runtime Environment:\r\n#\r\n");
  process.Close(*second, CloseAction::kOk);
  EXPECT_EQ(process.WaitForExit(kTimeoutMs), kAbortExitCode);
}

// The launcher closes the capture pipe itself before it shows an error: a
// reader that has captured nothing must not take that close for a failure.
// main ends with a ThreadDeath, which the VM describes without a word, after
// writing only to an uncaptured standard error, or to a System.err of the
// application's own.
TEST(CaptureDetails, OwnCloseOfThePipeIsNoInternalError) {
  struct Case {
    const char* name;
    const char* errMode;
    const char* script;
  };
  const Case cases[] = {
      {"capture-own-close-out-only", "0", "err uncaptured\nthrow java.lang.ThreadDeath\n"},
      {"capture-own-close-err-replaced", "2", "set-err {dir}\\own-err.log\nerr elsewhere\nthrow java.lang.ThreadDeath\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application application = MakeApplication(c.name, "");
    WriteBytes(application.directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.script",
               Expand(c.script, application.directory));
    Set(application, config_id::kStdOutMode, "2");
    Set(application, config_id::kStdErrMode, c.errMode);
    Outcome outcome = RunApplication(application);
    EXPECT_EQ(Texts(outcome), std::vector<std::string>{kInvokeFailed});
    if (!outcome.windows.empty()) EXPECT_EQ(outcome.windows.back().details, "");
    EXPECT_EQ(outcome.exitCode, kFailureExitCode);
    if (c.errMode[0] == '2') EXPECT_EQ(ReadBytes(application.directory + "\\own-err.log"), "elsewhere\r\n");
  }
}

// Wine reporting Windows 98: output goes to the hidden console, whose text
// becomes the details: rows without their trailing blanks, blank rows left
// out, joined by CR LF, no line break at the end.
TEST(LegacyConsole, ItsTextBecomesTheDetails) {
  LegacyPlatform legacy("tamo.exe");
  Application application = MakeApplication(
      "capture-legacy", "out before   \nout\nerr   indented\nthrow java.lang.IllegalStateException legacy\n");
  CaptureBothStreams(application);
  // Wine attaches a windowed program started by a console program to that
  // console; the launcher must make its own, as when started from Explorer.
  FreeConsole();
  Outcome outcome = RunApplication(application);
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].text, kInvokeFailed);
  const std::string& details = outcome.windows[0].details;
  ASSERT_FALSE(details.empty());
  EXPECT_EQ(details.rfind("before\r\n  indented\r\nException in thread \"main\" java.lang.IllegalStateException: legacy\r\n",
                          0),
            0u)
      << details;
  EXPECT_NE(details.find("at com.tamo.ui.TamoLauncher.main(TamoLauncher.script:4)"), std::string::npos) << details;
  EXPECT_NE(details.back(), '\n');
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// Another process holds the pipe's name before the launcher makes it: the
// launcher's pipe cannot be made, and the application runs with its streams
// uncaptured and no word about it. The only message is the application's
// own failure, without details, and nothing reaches the other process's pipe.
struct TakenPipeCase {
  const char* name;
  DWORD openMode;      // of the other process's instance
  DWORD maxInstances;  // of the other process's instance
  bool windowsOnly;    // refused only through FILE_FLAG_FIRST_PIPE_INSTANCE
};

const TakenPipeCase kTakenPipeCases[] = {
    // Only the first-instance flag refuses a further instance here; Wine
    // does not enforce that flag, so this case can pass only on Windows.
    {"NameTakenBeforeStart", PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_UNLIMITED_INSTANCES, true},
    {"NoInstanceLeft", PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, 1, false},
    {"OtherAccessMode", PIPE_ACCESS_INBOUND, PIPE_UNLIMITED_INSTANCES, false},
};

class TakenPipe : public testing::TestWithParam<TakenPipeCase> {};

TEST_P(TakenPipe, ApplicationRunsUncapturedWithoutAMessage) {
  const TakenPipeCase& c = GetParam();
  if (c.windowsOnly && RunningOnWine()) GTEST_SKIP() << "Wine does not enforce FILE_FLAG_FIRST_PIPE_INSTANCE";
  std::string caseName = std::string("capture-taken-") + c.name;
  Application application = MakeApplication(caseName.c_str(),
                                             "out to nowhere\nthrow java.lang.IllegalStateException alone\n");
  CaptureBothStreams(application);
  std::wstring gateName = L"vt-capture-gate-" + FromUtf8(c.name);
  UniqueHandle gate(CreateEventW(nullptr, TRUE, FALSE, gateName.c_str()));
  ASSERT_TRUE(gate);
  LaunchOptions options;
  options.program = MakeLauncher(application.directory, application.settings);
  options.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_TEST_JVM_CREATE_GATE", gateName}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  // The launcher waits in VM creation, before it makes its pipe.
  std::string pipeName = "\\\\.\\pipe\\" + std::to_string(process.processId());
  UniqueFile taken(CreateNamedPipeA(pipeName.c_str(), c.openMode, 0, c.maxInstances, 0, 0, 0, nullptr));
  ASSERT_TRUE(taken) << GetLastError();
  SetEvent(gate.get());

  EXPECT_EQ(process.RunToEnd(kTimeoutMs), kFailureExitCode);
  ASSERT_EQ(process.windows().size(), 1u);
  EXPECT_EQ(process.windows()[0].text, kInvokeFailed);
  EXPECT_EQ(process.windows()[0].details, "");
  DWORD available = 0;
  if (PeekNamedPipe(taken.get(), nullptr, 0, nullptr, &available, nullptr)) EXPECT_EQ(available, 0u);
}

INSTANTIATE_TEST_SUITE_P(Capture, TakenPipe, testing::ValuesIn(kTakenPipeCases),
                         [](const testing::TestParamInfo<TakenPipeCase>& info) { return info.param.name; });

// Wine takes a native shell library (one beside the program) for this
// program while it lives.
struct NativeShellLibrary {
  explicit NativeShellLibrary(const char* program)
      : key(std::string("Software\\Wine\\AppDefaults\\") + program + "\\DllOverrides") {
    HKEY opened = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr);
    RegSetValueExA(opened, "shell32", 0, REG_SZ, reinterpret_cast<const BYTE*>("native"), 7);
    RegCloseKey(opened);
  }
  ~NativeShellLibrary() { RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str()); }
  std::string key;
};

// A shell library without the folder function (or one that does not load):
// user.dir and the executable's path are set, the three folders are not, and
// the run goes on.
TEST(FolderProperties, AbsentWithoutTheFolderFunction) {
  if (!RunningOnWine()) GTEST_SKIP() << "only Wine can be told to take a stand-in shell library";
  NativeShellLibrary native("tamo.exe");
  for (const wchar_t* standIn : {L"shell_without_folders.dll", L"shell_refusing_load.dll"}) {
    SCOPED_TRACE(ToUtf8(standIn));
    std::string caseName = "capture-" + ToUtf8(standIn);
    Application application = MakeApplication(
        caseName.c_str(),
        "property vantrel.exe.path\nproperty vantrel.csidl.appdata\nproperty vantrel.csidl.local.appdata\n"
        "property vantrel.csidl.personal\n");
    ASSERT_TRUE(CopyFileW(PathBesideThisProgram(standIn).c_str(),
                          FromUtf8(application.directory + "\\shell32.dll").c_str(), FALSE));
    LaunchOptions options;
    options.program = MakeLauncher(application.directory, application.settings);
    options.environment = {{L"JAVA_HOME", std::nullopt}};
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    EXPECT_EQ(process.RunToEnd(kTimeoutMs), 0u);
    EXPECT_TRUE(process.windows().empty());
    EXPECT_EQ(ReadBytes(application.directory + "\\out.log"),
              "vantrel.exe.path=" + application.directory +
                  "\\tamo.exe\r\nvantrel.csidl.appdata=null\r\nvantrel.csidl.local.appdata=null\r\n"
                  "vantrel.csidl.personal=null\r\n");
  }
}

}  // namespace
