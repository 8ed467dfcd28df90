// The launcher as a person meets it: what it shows, and how it ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

constexpr char kAlreadyRunning[] = "Tamo ya est\xC3\xA1 activo.";

void ExpectOnlyError(const Outcome& outcome, const std::string& text) {
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].className, "#32770");
  EXPECT_EQ(outcome.windows[0].caption, "Error");
  EXPECT_EQ(outcome.windows[0].text, text);
}

TEST(Launcher, WithoutJavaSupportSaysSoAndEndsWithMinusOne) {
  Outcome outcome = RunLauncher(Launcher(L"vantrel.exe", {L"uno", L"dos"}));
  ExpectOnlyError(outcome, kJavaVersionMissing);
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// A first start and a second one made while the first shows its message
// box, and with it holds the single-instance mutex.
struct TwoStarts {
  std::optional<WatchedWindow> firstWindow;
  Outcome second;
  DWORD firstExitCode;
};

TwoStarts StartTwice(const LaunchOptions& firstOptions, const LaunchOptions& secondOptions) {
  TwoStarts run{};
  WatchedProcess first;
  EXPECT_TRUE(first.Start(firstOptions));
  run.firstWindow = first.WaitForWindow(kTimeoutMs);
  EXPECT_TRUE(run.firstWindow) << "the first start showed no window";
  run.second = RunLauncher(secondOptions);
  if (run.firstWindow) first.Close(*run.firstWindow, CloseAction::kOk);
  run.firstExitCode = first.WaitForExit(kTimeoutMs).value_or(kTerminatedExitCode);
  return run;
}

TEST(SingleInstance, SecondStartShowsAlreadyRunningAndEndsWithZero) {
  TwoStarts run = StartTwice(Launcher(L"vantrel.exe"), Launcher(L"vantrel.exe"));
  ASSERT_TRUE(run.firstWindow);
  EXPECT_EQ(run.firstWindow->text, kJavaVersionMissing);
  ExpectOnlyError(run.second, kAlreadyRunning);
  EXPECT_EQ(run.second.exitCode, 0u);
  EXPECT_EQ(run.firstExitCode, kFailureExitCode);

  // Once the first has ended, a new start runs again.
  Outcome third = RunLauncher(Launcher(L"vantrel.exe"));
  ExpectOnlyError(third, kJavaVersionMissing);
}

// The mutex is named after the main class, not the file.
TEST(SingleInstance, DifferentlyNamedCopiesExcludeEachOther) {
  std::wstring directory = FromUtf8(MakeCaseDirectory("copies"));
  LaunchOptions copyA = Launcher(directory + L"\\Tamo.exe");
  LaunchOptions copyB = Launcher(directory + L"\\otro nombre.exe");
  ASSERT_TRUE(CopyFileW(PathBesideThisProgram(L"vantrel.exe").c_str(), copyA.program.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(PathBesideThisProgram(L"vantrel.exe").c_str(), copyB.program.c_str(), FALSE));

  TwoStarts run = StartTwice(copyA, copyB);
  ExpectOnlyError(run.second, kAlreadyRunning);
  EXPECT_EQ(run.second.exitCode, 0u);
  EXPECT_EQ(run.firstExitCode, kFailureExitCode);

  DeleteFileW(copyA.program.c_str());
  DeleteFileW(copyB.program.c_str());
  RemoveDirectoryW(directory.c_str());
}

TEST(SingleInstance, MultipleInstancesAllowedBothRun) {
  TwoStarts run = StartTwice(Launcher(L"multiple_instances.exe"), Launcher(L"multiple_instances.exe"));
  ExpectOnlyError(run.second, kJavaVersionMissing);
  EXPECT_EQ(run.second.exitCode, kFailureExitCode);
  EXPECT_EQ(run.firstExitCode, kFailureExitCode);
}

// A finished text is shown as it is: its percent signs are not a format.
TEST(Messages, PercentSignsInAFinishedTextAreShownUnchanged) {
  TwoStarts run = StartTwice(Launcher(L"percent_message.exe"), Launcher(L"percent_message.exe"));
  ExpectOnlyError(run.second, "Tamo al 100% ya est\xC3\xA1 activo (%s %d).");
}

// Only exactly the switch and one more argument, spelt exactly, select the
// clean-up mode, which loads nothing, shows nothing and ends with 0.
TEST(CleanupMode, RecognisedOnlyAsExactlyTwoArgumentsCaseSensitively) {
  Outcome cleanup = RunLauncher(Launcher(L"vantrel.exe", {L"-vtremovetemporaryjarfiles", L"1234"}));
  EXPECT_EQ(cleanup.exitCode, 0u);
  EXPECT_TRUE(cleanup.windows.empty());

  const std::vector<std::wstring> ordinary[] = {
      {L"-vtremovetemporaryjarfiles"},
      {L"-vtremovetemporaryjarfiles", L"1234", L"x"},
      {L"-VTREMOVETEMPORARYJARFILES", L"1234"},
      {L"x", L"-vtremovetemporaryjarfiles"},
  };
  for (const std::vector<std::wstring>& arguments : ordinary) {
    SCOPED_TRACE(ToUtf8(arguments[0]));
    Outcome outcome = RunLauncher(Launcher(L"vantrel.exe", arguments));
    ExpectOnlyError(outcome, kJavaVersionMissing);
    EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  }
}

// The priority is set while loading the configuration, before the Java step
// shows its message, so it can be read while that box is open.
TEST(Priority, IndexSelectsTheProcessClass) {
  struct Case {
    const wchar_t* launcher;
    DWORD expected;
  };
  const Case cases[] = {
      {L"vantrel.exe", NORMAL_PRIORITY_CLASS},  // index 3
      {L"priority_high.exe", HIGH_PRIORITY_CLASS},
      {L"priority_idle.exe", IDLE_PRIORITY_CLASS},
      // Out of range: left alone.
      {L"priority_6.exe", 0},
      {L"priority_minus1.exe", 0},
      // No entry reads as index 0, the real-time row. Windows grants it only
      // to administrators and gives others the high class instead.
      {L"priority_missing.exe", REALTIME_PRIORITY_CLASS},
  };
  // Each launcher starts below normal, so one that leaves its priority alone
  // is seen to keep it.
  constexpr DWORD kStartClass = BELOW_NORMAL_PRIORITY_CLASS;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.launcher));
    LaunchOptions options = Launcher(c.launcher);
    options.priorityClass = kStartClass;
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    std::optional<WatchedWindow> window = process.WaitForWindow(kTimeoutMs);
    ASSERT_TRUE(window);
    DWORD actual = GetPriorityClass(process.process());
    if (c.expected == REALTIME_PRIORITY_CLASS) {
      EXPECT_TRUE(actual == REALTIME_PRIORITY_CLASS || actual == HIGH_PRIORITY_CLASS) << std::hex << actual;
    } else {
      EXPECT_EQ(actual, c.expected == 0 ? kStartClass : c.expected) << std::hex << actual;
    }
    process.Close(*window, CloseAction::kOk);
    EXPECT_EQ(process.WaitForExit(kTimeoutMs), kFailureExitCode);
  }
}

// With a service configured, a launcher that may only run as a service says
// so when started by hand and ends with 0; the service switches are taken
// by the service commands (here removing a service that was never installed,
// which changes nothing in the prefix).
TEST(Service, ServiceOnlyLauncherStartedByHandShowsNoticeAndEndsWithZero) {
  Outcome outcome = RunLauncher(Launcher(L"service_only.exe"));
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].caption, "Information");
  EXPECT_EQ(outcome.windows[0].text, "El programa s\xC3\xB3lo puede correr como un servicio.");
  EXPECT_EQ(outcome.exitCode, 0u);

  // A failed uninstall ends with the system's code for the reason shown.
  Outcome uninstall = RunLauncher(Launcher(L"service_only.exe", {L"-uninstall"}));
  ExpectOnlyError(uninstall, SystemText(ERROR_SERVICE_DOES_NOT_EXIST));
  EXPECT_EQ(uninstall.exitCode, static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));

  // Not exactly one argument, or another letter case: an ordinary argument.
  Outcome notSwitch = RunLauncher(Launcher(L"service.exe", {L"-INSTALL"}));
  ExpectOnlyError(notSwitch, kJavaVersionMissing);
  Outcome twoArguments = RunLauncher(Launcher(L"service.exe", {L"-install", L"x"}));
  ExpectOnlyError(twoArguments, kJavaVersionMissing);
}

// The command line is cut by the launcher's own rule: a quoted token loses
// its quotes, and two spaces make an empty argument between them (where
// Windows' usual rule would see one argument).
TEST(Service, SwitchRecognitionFollowsTheLaunchersOwnSplitting) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L" \"-uninstall\"", true},
      {L"   -uninstall", true},
      {L" -uninstall  ", false},
      {L" -uninstall\t", false},
  };
  for (const auto& [raw, isSwitch] : cases) {
    SCOPED_TRACE(ToUtf8(raw));
    LaunchOptions options = Launcher(L"service.exe");
    options.rawArguments = raw;
    Outcome outcome = RunLauncher(options);
    ExpectOnlyError(outcome, isSwitch ? SystemText(ERROR_SERVICE_DOES_NOT_EXIST) : std::string(kJavaVersionMissing));
  }
}

// A configured splash does not stop the launch: the example's placeholder
// picture shows, and so does the message that no runtime is installed.
TEST(Splash, ConfiguredSplashShowsAndStartUpGoesOn) {
  // The message is answered only once the splash has been seen too: with
  // the message answered the launcher ends, and the splash with it.
  WatchedProcess process;
  ASSERT_TRUE(process.Start(Launcher(L"splash_timed.exe")));
  bool splashSeen = false;
  std::optional<WatchedWindow> message;
  while (!(splashSeen && message)) {
    std::optional<WatchedWindow> window = process.WaitForWindow(kTimeoutMs);
    if (!window) break;
    if (window->className == "Static") {
      splashSeen = true;
    } else {
      message = window;
    }
  }
  if (message) process.Close(*message, CloseAction::kOk);
  Outcome outcome = {process.RunToEnd(kTimeoutMs), process.windows(), process.processId()};
  EXPECT_FALSE(process.timedOut());
  ASSERT_EQ(outcome.windows.size(), 2u);
  const bool splashFirst = outcome.windows[0].className == "Static";
  EXPECT_EQ(outcome.windows[splashFirst ? 0 : 1].className, "Static");
  EXPECT_EQ(outcome.windows[splashFirst ? 1 : 0].text, kJavaVersionMissing);
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// Without a service name the switches are ordinary application arguments.
TEST(Service, SwitchesAreOrdinaryArgumentsWithoutServiceName) {
  Outcome outcome = RunLauncher(Launcher(L"vantrel.exe", {L"-install"}));
  ExpectOnlyError(outcome, kJavaVersionMissing);
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

}  // namespace
