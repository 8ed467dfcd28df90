// The troubleshooting log as a support person reads it: VANTREL_LOG or the
// INI file's LogFile names a file, and a run appends what it did, step by
// step, to the line that says how it ended. A log that cannot be written
// changes nothing the user sees. Also the heap sizes given as shares of the
// machine's memory, as the runtime receives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

// "[      1.234 ms] " before each entry, blanks as wide before each further
// line of one.
constexpr std::size_t kTimeWidth = 17;

// The result of one logged run: `RunLogged` fills `log` from the log file and `options` from the
// trace the test runtime writes.
struct LoggedRun {
  Outcome outcome;
  std::vector<std::string> log;  // the entries' lines without their times
  std::vector<std::string> options;  // "option ..." lines of the runtime's trace
};

// Cuts the first `kTimeWidth` characters from every line, whether a time or a continuation's
// blanks. For example, "[      1.234 ms] settings: string table" becomes "settings: string table".
// A line no longer than 17 characters becomes empty.
std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  for (std::string line : TraceLines(path, "")) lines.push_back(line.size() > kTimeWidth ? line.substr(kTimeWidth) : "");
  return lines;
}

// Builds a launcher in the application's folder and runs it with the runtime trace in trace.txt.
// The log goes to run.log, or to `logPath` when one is given. The lines are always read back from
// run.log.
LoggedRun RunLogged(const Application& application, const std::wstring& logPath = L"") {
  std::string trace = application.directory + "\\trace.txt";
  std::string log = application.directory + "\\run.log";
  LaunchOptions options = Launcher(MakeLauncher(application.directory, application.settings));
  options.environment = {{L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)},
                         {L"VANTREL_LOG", logPath.empty() ? FromUtf8(log) : logPath}};
  // The braced initialiser is evaluated left to right, so both files are read only after
  // `RunLauncher` has returned. Only trace lines starting `option "-X` are kept, which are the
  // heap options.
  LoggedRun run{RunLauncher(std::move(options)), LogLines(log), TraceLines(trace, "option \"-X")};
  return run;
}

// A whole-line match: a line that only contains `line` does not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One string with a newline after each line, used to print the whole log when an expectation
// fails.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The test is built with the same pointer width as the launcher, so this is the width the log and
// the runtime search are expected to name.
const std::string kWidth = sizeof(void*) == 4 ? "32-bit" : "64-bit";

// Multiple instances are switched off so that each run takes the single-instance step and logs it.
Application LoggedApplication(const char* name, const char* script) {
  Application application = MakeApplication(name, script);
  Set(application, config_id::kAllowMultipleInstances, "0");
  return application;
}

TEST(Log, SuccessfulStartStepByStep) {
  Application application = LoggedApplication("log-success", "out hello\n");
  const std::string& dir = application.directory;
  // The password value must be logged as `***` while the other property stays readable, as checked
  // below and by the absence of "hunter2".
  Set(application, config_id::kJvmOptions, "-Ddb.password=hunter2 -Dname=visible");
  LoggedRun run = RunLogged(application);
  EXPECT_EQ(run.outcome.exitCode, 0u);
  const std::vector<std::string>& log = run.log;
  ASSERT_FALSE(log.empty());
  // `rfind` at position 0 tests that the first line starts with "Vantrel ".
  EXPECT_EQ(log[0].rfind("Vantrel ", 0), 0u) << log[0];
  // The header must name the width and the system's ANSI code page.
  EXPECT_NE(log[0].find(", " + kWidth + ", code page " + std::to_string(GetACP())), std::string::npos) << log[0];
  std::string runtime = TestRuntimePath();
  for (const std::string& expected :
       {"launcher: " + dir + "\\tamo.exe", std::string("settings: string table"),
        std::string("single instance: this is the first"),
        "Java runtime search (order \"0\", Java 1.6 or later, " + kWidth + "):",
        std::string("Step 0: the configured jvm-path entries"), "  " + runtime + ": taken, " + kWidth,
        "VM options: -Ddb.password=*** -Dname=visible \"-Djava.class.path=" + dir + "\\classes\"",
        "class path: " + dir + "\\classes", std::string("main class: com/tamo/ui/TamoLauncher"),
        "working directory: " + dir}) {
    EXPECT_TRUE(Has(log, expected)) << expected << "\n" << Joined(log);
  }
  EXPECT_EQ(log.back(), "main returned; exit code 0") << Joined(log);
  EXPECT_EQ(Joined(log).find("hunter2"), std::string::npos) << Joined(log);
}

// Each way a run ends has its last line; a message the user saw is there too.
TEST(Log, HowTheRunEnded) {
  // Each case sets up a different failure or exit and gives the lines expected anywhere in the log
  // plus the exact last line.
  struct Case {
    const char* name;
    const char* script;
    const char* jvmPath;    // null: the test runtime
    const char* classPath;  // null: the classes folder
    std::vector<std::string> lines;
    std::string last;
  };
  const std::vector<Case> cases = {
      {"log-no-runtime", "args\n", "missing\\jvm.dll", nullptr,
       {std::string("error shown: ") + kJavaVersionMissing, "details:",
        "Java runtime search (order \"0\", Java 1.6 or later, " + kWidth + "):",
        "  missing\\jvm.dll: file missing"},
       "the Java VM did not start; exit code -1"},
      {"log-no-class", "args\n", nullptr, "elsewhere", {std::string("error shown: ") + kClassNotFound},
       "main did not run to its end; exit code -1"},
      {"log-exception", "throw java.lang.IllegalStateException boom\n", nullptr, nullptr,
       {"error shown: Error invocando m\xC3\xA9todo: main(java/lang/String[])"}, "main did not run to its end; exit code -1"},
      {"log-exit", "exit 70000\n", nullptr, nullptr, {}, "System.exit(70000); exit code 70000"},
  };
  for (const Case& c : cases) {
    Application application = LoggedApplication(c.name, c.script);
    // A null field leaves the application's default setting in place.
    if (c.jvmPath != nullptr) Set(application, config_id::kJvmPath, c.jvmPath);
    if (c.classPath != nullptr) Set(application, config_id::kClassPath, application.directory + "\\" + c.classPath);
    LoggedRun run = RunLogged(application);
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(run.log, line)) << c.name << ": " << line << "\n" << Joined(run.log);
    // Asserted before `back()`, which an empty log would make undefined.
    ASSERT_FALSE(run.log.empty()) << c.name;
    EXPECT_EQ(run.log.back(), c.last) << c.name << "\n" << Joined(run.log);
  }
}

TEST(Log, IniFileNamesTheLog) {
  Application application = LoggedApplication("log-ini", "out hello\n");
  // Two runs that share one log file show that each run appends rather than overwrites. Each
  // expected line must therefore appear exactly twice.
  Set(application, config_id::kIniFileName, "tamo.ini");
  std::string log = application.directory + "\\from-ini.log";
  WriteBytes(application.directory + "\\tamo.ini", "[Application Configuration]\r\nLogFile=" + log + "\r\n");
  RunApplication(application);
  RunApplication(application);
  std::vector<std::string> lines = LogLines(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "settings: string table, then the INI file tamo.ini"), 2)
      << Joined(lines);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "main returned; exit code 0"), 2) << Joined(lines);
}

// A folder that is missing, or a directory where the file should be: the
// same message and exit code as without a log.
TEST(Log, UnwritableLogChangesNothing) {
  Application application = LoggedApplication("log-unwritable", "args\n");
  Set(application, config_id::kClassPath, application.directory + "\\elsewhere");
  Outcome plain = RunApplication(application);
  ASSERT_EQ(Texts(plain), std::vector<std::string>{kClassNotFound});
  // A missing folder, and the application folder itself, which is a directory where the log file
  // would be.
  for (const std::string& path : {application.directory + "\\missing\\run.log", application.directory}) {
    LoggedRun run = RunLogged(application, FromUtf8(path));
    EXPECT_EQ(run.outcome.exitCode, plain.exitCode) << path;
    EXPECT_EQ(Texts(run.outcome), Texts(plain)) << path;
  }
}

// The heap options of the percents, computed here from the same memory
// figure; a 32-bit runtime gets at most max-heap-32bit-mb.
TEST(Heap, PercentsBecomeOptionsTheRuntimeReceives) {
  MEMORYSTATUSEX memory = {};
  // `GlobalMemoryStatusEx` needs `dwLength` set before the call.
  memory.dwLength = sizeof memory;
  ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
  // For example, 16 GiB of memory gives 16384 MB.
  const std::uint64_t memoryMb = memory.ullTotalPhys / (1024 * 1024);
  const bool narrow = sizeof(void*) == 4;
  // The percent share of `memoryMb`, never below 1 MB and capped only for a 32-bit runtime. With
  // 16384 MB, 50% gives 8192, or "256" under the cap on 32-bit.
  auto share = [&](std::uint64_t percent, std::uint64_t cap) {
    std::uint64_t mb = std::max<std::uint64_t>(memoryMb * percent / 100, 1);
    return std::to_string(narrow ? std::min(mb, cap) : mb);
  };
  struct Case {
    const char* maxPercent;
    const char* initialPercent;
    // The expected values treat an empty cap as 1280.
    const char* cap;  // max-heap-32bit-mb; "" as an older launcher leaves it
    const char* jvmOptions;
    std::vector<std::string> options;
    std::string logged;
  };
  const std::string max50 = share(50, 256);
  // The initial size is capped at the computed maximum. With 16384 MB, 25% gives 4096 on 64-bit,
  // and 10% gives 1638. On 32-bit the maximum is 1280, and the initial size is min(1638, 1280) =
  // 1280.
  const std::string max25 = share(25, 1280);
  // The cases, in order: 50% with the capped detail logged only on 32-bit when half the memory
  // exceeds 256. Then max and initial percents. Then an explicit -Xmx that wins over the percent.
  // Then no heap settings at all.
  const std::vector<Case> cases = {
      {"50", "0", "256", "", {"option \"-Xmx" + max50 + "m\""},
       "heap: max-heap-percent 50 of " + std::to_string(memoryMb) + " MB" +
           (narrow && memoryMb / 2 > 256 ? ": " + std::to_string(memoryMb / 2) + " MB, capped at 256 MB for a 32-bit runtime" : "") +
           ": -Xmx" + max50 + "m"},
      {"25", "10", "", "", {"option \"-Xmx" + max25 + "m\"", "option \"-Xms" + share(10, std::stoull(max25)) + "m\""}, ""},
      {"25", "0", "1280", "-Xmx300m", {"option \"-Xmx300m\""},
       "heap: -Xmx300m already in the options: max-heap-percent left alone"},
      {"0", "0", "1280", "", {}, ""},
  };
  for (const Case& c : cases) {
    Application application = LoggedApplication("heap", "args\n");
    Set(application, config_id::kMaxHeapPercent, c.maxPercent);
    Set(application, config_id::kInitialHeapPercent, c.initialPercent);
    Set(application, config_id::kMaxHeap32BitMb, c.cap);
    Set(application, config_id::kJvmOptions, c.jvmOptions);
    LoggedRun run = RunLogged(application);
    // A label for failure messages, such as "50/0 ".
    std::string name = std::string(c.maxPercent) + "/" + c.initialPercent + " " + c.jvmOptions;
    EXPECT_EQ(run.outcome.exitCode, 0u) << name;
    EXPECT_EQ(run.options, c.options) << name;
    if (!c.logged.empty()) EXPECT_TRUE(Has(run.log, c.logged)) << name << "\n" << Joined(run.log);
    bool anyHeapLine = std::any_of(run.log.begin(), run.log.end(), [](const std::string& line) {
      return line.rfind("heap: ", 0) == 0;
    });
    // A heap line is logged exactly when at least one percent is non-zero.
    EXPECT_EQ(anyHeapLine, std::string(c.maxPercent) != "0" || std::string(c.initialPercent) != "0") << name;
  }
}

}  // namespace
