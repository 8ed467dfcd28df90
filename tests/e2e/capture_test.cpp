// Output capture as a person meets it: what the details of an error hold
// (the runtime's complaint about a refused option, an unfinished last line,
// only what came after an earlier error), the hidden console read back on the
// legacy platform, and a run that goes on uncaptured and silent when the
// capture pipe cannot be made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/launcher_case.h"
#include "tools/watch/watch.h"

namespace {

constexpr char kInvokeFailed[] = "Error invocando m\xC3\xA9todo: main(java/lang/String[])";
constexpr char kAborted[] = "JVM has aborted due to an internal error.";
constexpr DWORD kAbortExitCode = 3;

bool RunningOnWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

void CaptureBothStreams(Application& application) {
  Set(application, kStdOutMode, "2");
  Set(application, kStdErrMode, "2");
}

// The runtime's complaint about a configured option comes before its
// "vfprintf" hook exists and goes to its standard error; it still becomes the
// details of the failure.
TEST(CaptureDetails, RefusedOptionShowsTheRuntimeComplaint) {
  Application application = MakeApplication("capture-refused-option", "out never\n");
  CaptureBothStreams(application);
  Set(application, kJvmOptions, "-Dok=1 -Xbogus");
  Outcome outcome = RunApplication(application);
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].text, kCannotCreate + TestRuntimePath());
  EXPECT_EQ(outcome.windows[0].details, "Unrecognized option: -Xbogus\r\n");
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// A last System.err.print without a line feed is still in the reader's
// buffer when the VM aborts; it reaches the details after the VM's banner.
TEST(CaptureDetails, UnfinishedLastLineIsKept) {
  Application application = MakeApplication("capture-unfinished", "out first\nerr-print no line end\nabort\n");
  CaptureBothStreams(application);
  Outcome outcome = RunApplication(application);
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].text, kAborted);
  EXPECT_EQ(outcome.windows[0].details,
            "first\r\n#\r\n# A fatal error has been detected by the Java Runtime Environment:\r\n#\r\nno line end");
  EXPECT_EQ(outcome.exitCode, kAbortExitCode);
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
