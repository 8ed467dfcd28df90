// Restarting on request: an application that ends with one of
// restart-exit-codes is started again by a new copy of the launcher, at most
// five times within a minute. Each run's script rewrites the script of the
// next one (the test runtime reads it when main is called), and every copy
// appends to the one trace the environment hands on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

// The single-instance mutex is named after the main class, in slash form.
constexpr wchar_t kInstanceMutex[] = L"com/tamo/ui/TamoLauncher";
// Time for a copy that should not start to show itself in the trace.
constexpr DWORD kQuietMs = 3000;

std::string ScriptPath(const Application& application) {
  return application.directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.script";
}

// Each process that loaded the runtime traces "at exit" as it ends (or
// unloads it): waits until `count` have.
bool WaitForRuns(const std::string& trace, std::size_t count) {
  for (DWORD waited = 0; waited < kTimeoutMs; waited += 100) {
    if (TraceLines(trace, "at exit:").size() >= count) return true;
    Sleep(100);
  }
  return false;
}

struct Runs {
  DWORD firstExitCode;
  std::string trace;
};

// Runs the application from its first copy, with allow-multiple-instances
// false, until `runs` copies have ended, and a moment longer to see that no
// further one starts.
// A log named, every copy appends to it.
Runs RunRestarting(const Application& application, std::size_t runs, const std::string& log = "") {
  std::string trace = application.directory + "\\trace.txt";
  LaunchOptions options = Launcher(MakeLauncher(application.directory, application.settings));
  options.environment = {{L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)},
                         {L"VANTREL_TEST_JVM_PROBE_MUTEX", kInstanceMutex},
                         {L"VANTREL_RESTARTS", std::nullopt}};
  if (!log.empty()) options.environment.push_back({L"VANTREL_LOG", FromUtf8(log)});
  Outcome outcome = RunLauncher(std::move(options));
  EXPECT_TRUE(outcome.windows.empty()) << "a message was shown";
  EXPECT_TRUE(WaitForRuns(trace, runs)) << "fewer runs than " << runs;
  Sleep(kQuietMs);
  return {outcome.exitCode, trace};
}

Application RestartingApplication(const char* name, const char* codes) {
  Application application = MakeApplication(name, "");
  Set(application, config_id::kAllowMultipleInstances, "0");
  Set(application, config_id::kRestartExitCodes, codes);
  return application;
}

// The first run ends with a listed code (System.exit, or main returning for
// 0); the copy it starts, not refused by the single-instance mutex, sees the
// history of one restart and ends with a code that is not listed.
TEST(Restart, AListedCodeStartsTheApplicationOnceMore) {
  struct Case {
    const char* name;
    const char* codes;
    const char* ending;  // how the first run ends
    DWORD exitCode;
  };
  const Case cases[] = {
      {"restart-exit", "3,17", "exit 17\n", 17},
      {"restart-full-code", "-1073741819", "exit -1073741819\n", 0xC0000005},
      {"restart-returned", "0", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application application = RestartingApplication(c.name, c.codes);
    std::string script = ScriptPath(application);
    WriteBytes(script, "env VANTREL_RESTARTS\nwrite " + script + " exit 5\n" + c.ending);
    Runs run = RunRestarting(application, 2);
    EXPECT_EQ(run.firstExitCode, c.exitCode);
    std::vector<std::string> history = TraceLines(run.trace, "System.getenv");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0], "System.getenv \"VANTREL_RESTARTS\" null");
    EXPECT_EQ(TraceLines(run.trace, "main ").size(), 2u);
    // The second run's System.exit(5): not listed, so no third run.
    EXPECT_EQ(TraceLines(run.trace, "exit hook 5"), std::vector<std::string>{"exit hook 5"});
  }
}

// The restarted copy's environment holds the history: one restart time.
TEST(Restart, TheNewCopySeesTheRestartHistory) {
  Application application = RestartingApplication("restart-history", "3");
  std::string script = ScriptPath(application);
  WriteBytes(script, "write " + script + " env VANTREL_RESTARTS\nexit 3\n");
  Runs run = RunRestarting(application, 2);
  EXPECT_EQ(run.firstExitCode, 3u);
  std::vector<std::string> history = TraceLines(run.trace, "System.getenv");
  ASSERT_EQ(history.size(), 1u);
  const std::string prefix = "System.getenv \"VANTREL_RESTARTS\" \"";
  ASSERT_EQ(history[0].rfind(prefix, 0), 0u) << history[0];
  std::string value = history[0].substr(prefix.size(), history[0].size() - prefix.size() - 1);
  EXPECT_FALSE(value.empty());
  EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << value;
  // Seconds since the system started, as the launcher counts them.
  EXPECT_LE(std::stoul(value), GetTickCount() / 1000);
}

// The new copy inherits PATH with the runtime's directories at its end and
// does not add them again: PATH does not grow with every restart.
TEST(Restart, TheNewCopyKeepsPathAsItWas) {
  Application application = RestartingApplication("restart-path", "3");
  std::string script = ScriptPath(application);
  WriteBytes(script, "env PATH\nwrite " + script + " env PATH\nexit 3\n");
  Runs run = RunRestarting(application, 2);
  std::vector<std::string> paths = TraceLines(run.trace, "System.getenv");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_NE(paths[0].find("test-jre"), std::string::npos) << paths[0];
  EXPECT_EQ(paths[1], paths[0]);
}

// An application that asks for a restart every time runs once and is
// restarted five times; the sixth copy ends with the code for good.
TEST(Restart, AtMostFiveRestartsWithinAMinute) {
  Application application = RestartingApplication("restart-loop", "-1073741819");
  WriteBytes(ScriptPath(application), "exit -1073741819\n");
  Runs run = RunRestarting(application, 6);
  EXPECT_EQ(run.firstExitCode, 0xC0000005);
  EXPECT_EQ(TraceLines(run.trace, "main ").size(), 6u);
  EXPECT_EQ(TraceLines(run.trace, "exit hook -1073741819").size(), 6u);
  // Every copy let the mutex go before the next started.
  EXPECT_EQ(TraceLines(run.trace, "at exit:"), std::vector<std::string>(6, "at exit: mutex released"));
}

// The troubleshooting log says after each run's last line why it was or was
// not started again.
TEST(Restart, TheLogSaysWhyARunIsStartedAgain) {
  Application application = RestartingApplication("restart-log", "17");
  std::string script = ScriptPath(application);
  WriteBytes(script, "write " + script + " exit 5\nexit 17\n");
  std::string log = application.directory + "\\run.log";
  RunRestarting(application, 2, log);
  std::vector<std::string> lines;
  for (const std::string& line : TraceLines(log, "")) {
    // After the entry's time, "[      1.234 ms] ".
    std::size_t text = line.find("] ");
    if (text != std::string::npos) lines.push_back(line.substr(text + 2));
  }
  const std::vector<std::string> expected = {
      "System.exit(17); exit code 17",
      "restart: exit code 17 is in restart-exit-codes: restart 1 of at most 5 within 60 s",
      "System.exit(5); exit code 5",
      "restart: exit code 5 is not in restart-exit-codes: no restart"};
  std::vector<std::string> endings;
  for (const std::string& line : lines) {
    if (line.rfind("System.exit(", 0) == 0 || line.rfind("restart: ", 0) == 0) endings.push_back(line);
  }
  EXPECT_EQ(endings, expected);
}

// Codes that are not listed end the run as always; so does a launcher that
// lists none.
TEST(Restart, OtherCodesDoNotRestart) {
  struct Case {
    const char* name;
    const char* codes;
    const char* script;
    DWORD exitCode;
  };
  const Case cases[] = {
      {"restart-other-code", "3,17", "exit 4\n", 4},
      {"restart-returned-unlisted", "3", "out done\n", 0},
      {"restart-none", "", "exit 3\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application application = RestartingApplication(c.name, c.codes);
    WriteBytes(ScriptPath(application), c.script);
    Runs run = RunRestarting(application, 1);
    EXPECT_EQ(run.firstExitCode, c.exitCode);
    EXPECT_EQ(TraceLines(run.trace, "main ").size(), 1u);
  }
}

}  // namespace
