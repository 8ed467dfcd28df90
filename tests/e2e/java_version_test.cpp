// The version of the runtime found, as a user and a support person meet it:
// the options of Java 9 and later reach only such a runtime, a runtime newer
// than jvm-max-version (or older than 9 for a modular application) is passed
// over with its reason in the "Java not found" details, and the log says
// which version was taken and where it was read.
//
// Each runtime is a copy of the test runtime laid out in the case's
// directory, with a release file where the case gives one: the test runtime
// takes its own version from it and refuses the options of Java 9 and later
// when it is Java 8, as such a runtime does.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

constexpr char kJvmOptions[] = "-Dfirst=1";
constexpr char kJava9Options[] = "--add-opens=java.base/java.lang=ALL-UNNAMED \"-Dnine=a b\"";
const std::string kWidth = sizeof(void*) == 4 ? "32-bit" : "64-bit";

// "[      1.234 ms] " before each log entry, as wide a blank before each
// further line of one.
constexpr std::size_t kTimeWidth = 17;

struct Runtime {
  const char* folder;   // below the case's directory: where jvm.dll goes
  const char* release;  // below the case's directory; null: none
  const char* version;  // JAVA_VERSION written there
};

struct CaseRun {
  std::string directory;
  Outcome outcome;
  std::vector<std::string> log;      // entries without their times
  std::vector<std::string> options;  // the options the runtime received, but the class path
  std::string output;                // the application's standard output
};

CaseRun RunCase(const char* name, const std::vector<RegistryValue>& registry, const std::vector<Runtime>& runtimes,
            const std::vector<std::pair<unsigned, std::string>>& settings, const char* javaHome = nullptr) {
  Application application = MakeApplication(name, "property java.version\n");
  const std::string& directory = application.directory;
  ClearRuntimeRegistry();
  WriteRegistry(registry, directory);
  for (const Runtime& runtime : runtimes) {
    std::string library = directory + "\\" + runtime.folder + "\\jvm.dll";
    WriteBytes(library, "");
    EXPECT_TRUE(CopyFileA(TestRuntimePath().c_str(), library.c_str(), FALSE));
    if (runtime.release != nullptr) {
      WriteBytes(directory + "\\" + runtime.release,
                 std::string("IMPLEMENTOR=\"Vantrel\"\r\nJAVA_VERSION=\"") + runtime.version +
                     "\"\r\nMODULES=\"java.base java.desktop\"\r\n");
    }
  }
  Set(application, config_id::kJvmOptions, kJvmOptions);
  Set(application, config_id::kJava9Options, kJava9Options);
  for (const auto& [id, text] : settings) Set(application, id, Expand(text, directory));
  std::string trace = directory + "\\trace.txt";
  std::string log = directory + "\\run.log";
  LaunchOptions options = Launcher(MakeLauncher(directory, application.settings));
  options.environment = {{L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}, {L"VANTREL_LOG", FromUtf8(log)}};
  if (javaHome != nullptr) options.environment.push_back({L"JAVA_HOME", FromUtf8(Expand(javaHome, directory))});
  CaseRun run{directory, RunLauncher(std::move(options)), {}, {}, ReadBytes(directory + "\\out.log")};
  for (const std::string& line : TraceLines(log, "")) run.log.push_back(line.size() > kTimeWidth ? line.substr(kTimeWidth) : "");
  for (const std::string& line : TraceLines(trace, "option ")) {
    if (line.rfind("option \"-Djava.class.path=", 0) != 0) run.options.push_back(line);
  }
  ClearRuntimeRegistry();
  return run;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The options in the order the runtime reads them: java9-options last among
// the configured ones, or not at all.
std::vector<std::string> ExpectedOptions(bool java9) {
  std::vector<std::string> options = {"option \"vfprintf\" extraInfo=set", "option \"-Dfirst=1\""};
  if (java9) {
    options.push_back("option \"--add-opens=java.base/java.lang=ALL-UNNAMED\"");
    options.push_back("option \"-Dnine=a b\"");
  }
  options.push_back("option \"abort\" extraInfo=set");
  options.push_back("option \"exit\" extraInfo=set");
  return options;
}

constexpr char kJre8[] = "Software\\JavaSoft\\Java Runtime Environment\\1.8";
constexpr char kJdk17[] = "Software\\JavaSoft\\JDK\\17.0.9";

struct FoundCase {
  const char* name;
  const char* searchOrder;
  const char* jvmPath;
  std::vector<RegistryValue> registry;
  std::vector<Runtime> runtimes;
  const char* javaHome;
  const char* versionLine;  // the log's line on the version taken
  const char* leftOut;      // the log's line on java9-options left out; null: passed
  const char* javaVersion;  // what the application reads as java.version
};

const FoundCase kFoundCases[] = {
    {"version-registry-8", "1", "", {{kJre8, "RuntimeLib", "{dir}\\jre8\\bin\\client\\jvm.dll"}},
     {{"jre8\\bin\\client", "jre8\\release", "1.8.0_392"}}, nullptr, "Java version: 1.8 (registry)",
     "java9-options left out: Java 1.8 is older than 9", "1.8.0_392"},
    {"version-registry-17", "6", "", {{kJdk17, "JavaHome", "{dir}\\jdk17"}},
     {{"jdk17\\bin\\server", "jdk17\\release", "17.0.9"}}, nullptr, "Java version: 17.0.9 (registry)", nullptr,
     "17.0.9"},
    {"version-jlink-17", "0", "runtime\\bin\\server\\jvm.dll", {}, {{"runtime\\bin\\server", "runtime\\release", "17.0.9"}},
     nullptr, "Java version: 17.0.9 (release file)", nullptr, "17.0.9"},
    // A development kit of Java 8: the release file is above its jre folder.
    {"version-java-home-8", "8", "", {}, {{"jdk8\\jre\\bin\\server", "jdk8\\release", "1.8.0_392"}}, "{dir}\\jdk8",
     "Java version: 1.8.0_392 (release file)", "java9-options left out: Java 1.8 is older than 9", "17.0.0"},
    {"version-unknown", "0", "{dir}\\bare\\bin\\server\\jvm.dll", {}, {{"bare\\bin\\server", nullptr, nullptr}},
     nullptr, "Java version: unknown (no registry key or release file names it)",
     "java9-options left out: the Java version is unknown", "17.0.0"},
};

class VersionFound : public testing::TestWithParam<FoundCase> {};

TEST_P(VersionFound, Java9OptionsOnlyForAKnownJava9OrLater) {
  const FoundCase& c = GetParam();
  CaseRun run = RunCase(c.name, c.registry, c.runtimes,
                    {{config_id::kJvmSearchOrder, c.searchOrder}, {config_id::kJvmPath, c.jvmPath}}, c.javaHome);
  EXPECT_EQ(Texts(run.outcome), std::vector<std::string>{});
  EXPECT_EQ(run.outcome.exitCode, 0u);
  EXPECT_EQ(run.output, std::string("java.version=") + c.javaVersion + "\r\n");
  EXPECT_EQ(run.options, ExpectedOptions(c.leftOut == nullptr));
  EXPECT_TRUE(Has(run.log, c.versionLine)) << Joined(run.log);
  if (c.leftOut != nullptr) {
    EXPECT_TRUE(Has(run.log, c.leftOut)) << Joined(run.log);
  } else {
    EXPECT_EQ(Joined(run.log).find("java9-options left out"), std::string::npos) << Joined(run.log);
  }
}

INSTANTIATE_TEST_SUITE_P(Search, VersionFound, testing::ValuesIn(kFoundCases),
                         [](const testing::TestParamInfo<FoundCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A Java 8 runtime refuses the options of Java 9: given them in jvm-options,
// the VM is not created. This is what java9-options spares an application.
TEST(Java9Options, Java8RefusesThemInJvmOptions) {
  CaseRun run = RunCase("version-refused", {}, {{"jre8\\bin\\client", "jre8\\release", "1.8.0_392"}},
                    {{config_id::kJvmSearchOrder, "0"},
                     {config_id::kJvmPath, "{dir}\\jre8\\bin\\client\\jvm.dll"},
                     {config_id::kJvmOptions, kJava9Options},
                     {config_id::kJava9Options, ""}});
  EXPECT_EQ(run.outcome.exitCode, kFailureExitCode);
  ASSERT_EQ(run.outcome.windows.size(), 1u);
  EXPECT_EQ(run.outcome.windows[0].details, "Unrecognized option: --add-opens=java.base/java.lang=ALL-UNNAMED\r\n");
}

struct SkipCase {
  const char* name;
  const char* searchOrder;
  const char* jvmPath;
  std::vector<RegistryValue> registry;
  std::vector<Runtime> runtimes;
  const char* maxVersion;
  const char* mainModule;
  std::string report;  // "{dir}" expanded: the message's details, or the log's report when one is taken
};

const std::vector<SkipCase>& SkipCases() {
  static const std::vector<SkipCase> cases = {
      // Newer than allowed: a jlink image and a registered kit; the search
      // goes on to the registered 17.
      {"max-goes-on", "06", "runtime\\bin\\server\\jvm.dll",
       {{"Software\\JavaSoft\\JDK", "CurrentVersion", "21"},
        {"Software\\JavaSoft\\JDK\\21", "JavaHome", "{dir}\\jdk21"},
        {"Software\\JavaSoft\\JDK\\17", "JavaHome", "{dir}\\jdk17"}},
       {{"runtime\\bin\\server", "runtime\\release", "21.0.1"},
        {"jdk21\\bin\\server", "jdk21\\release", "21.0.1"},
        {"jdk17\\bin\\server", "jdk17\\release", "17.0.9"}},
       "17", "",
       "Java runtime search (order \"06\", Java 1.6 or later, at most 17, " + kWidth + "):\r\n"
       "Step 0: the configured jvm-path entries\r\n"
       "  runtime\\bin\\server\\jvm.dll: Java 21.0.1 is newer than the allowed 17\r\n"
       "Step 6: JavaSoft's registry keys of Java 9 and later (JDK, JRE)\r\n"
       "  HKLM\\Software\\JavaSoft\\JDK\\21: Java 21 is newer than the allowed 17\r\n"
       "  {dir}\\jdk17\\bin\\server\\jvm.dll: taken, " + kWidth + "\r\n"},
      {"max-none-left", "06", "runtime\\bin\\server\\jvm.dll",
       {{"Software\\JavaSoft\\JRE\\11.0.21", "JavaHome", "{dir}\\jre11"}},
       {{"runtime\\bin\\server", "runtime\\release", "17.0.9"}, {"jre11\\bin\\server", "jre11\\release", "11.0.21"}},
       "1.8", "",
       "Java runtime search (order \"06\", Java 1.6 or later, at most 1.8, " + kWidth + "):\r\n"
       "Step 0: the configured jvm-path entries\r\n"
       "  runtime\\bin\\server\\jvm.dll: Java 17.0.9 is newer than the allowed 1.8\r\n"
       "Step 6: JavaSoft's registry keys of Java 9 and later (JDK, JRE)\r\n"
       "  HKLM\\Software\\JavaSoft\\JRE\\11.0.21: Java 11.0.21 is newer than the allowed 1.8\r\n"},
      // Older than jni-version asks (Java 1.6 by default): a release file
      // counts as the registry's version does.
      {"min-release", "06", "runtime\\bin\\server\\jvm.dll",
       {{"Software\\JavaSoft\\JDK\\17", "JavaHome", "{dir}\\jdk17"}},
       {{"runtime\\bin\\server", "runtime\\release", "1.5.0_22"}, {"jdk17\\bin\\server", "jdk17\\release", "17.0.9"}},
       "", "",
       "Java runtime search (order \"06\", Java 1.6 or later, " + kWidth + "):\r\n"
       "Step 0: the configured jvm-path entries\r\n"
       "  runtime\\bin\\server\\jvm.dll: Java 1.5.0_22 is older than the required 1.6\r\n"
       "Step 6: JavaSoft's registry keys of Java 9 and later (JDK, JRE)\r\n"
       "  {dir}\\jdk17\\bin\\server\\jvm.dll: taken, " + kWidth + "\r\n"},
      {"module-needs-9", "016", "{dir}\\jdk8\\jre\\bin\\server\\jvm.dll",
       {{kJre8, "RuntimeLib", "{dir}\\jre8\\bin\\client\\jvm.dll"}},
       {{"jdk8\\jre\\bin\\server", "jdk8\\release", "1.8.0_392"}, {"jre8\\bin\\client", nullptr, nullptr}}, "",
       "com.example.app",
       "Java runtime search (order \"016\", Java 1.6 or later, " + kWidth + "):\r\n"
       "Step 0: the configured jvm-path entries\r\n"
       "  {dir}\\jdk8\\jre\\bin\\server\\jvm.dll: Java 1.8.0_392 cannot run a modular application (Java 9 or later)\r\n"
       "Step 1: registered runtime environments (JavaSoft, IBM, JRockit)\r\n"
       "  HKLM\\Software\\JavaSoft\\Java Runtime Environment\\1.8: Java 1.8 cannot run a modular application (Java 9 "
       "or later)\r\n"
       "Step 6: JavaSoft's registry keys of Java 9 and later (JDK, JRE)\r\n"
       "  nothing found\r\n"},
  };
  return cases;
}

// The report names what was passed over and why: in the "Java not found"
// message's details when nothing is left, in the log when the search goes
// on to a runtime it takes.
TEST(VersionSkipped, ReportNamesTheVersionAndTheRule) {
  for (const SkipCase& c : SkipCases()) {
    SCOPED_TRACE(c.name);
    CaseRun run = RunCase(c.name, c.registry, c.runtimes,
                      {{config_id::kJvmSearchOrder, c.searchOrder},
                       {config_id::kJvmPath, c.jvmPath},
                       {config_id::kJvmMaxVersion, c.maxVersion},
                       {config_id::kMainModule, c.mainModule}});
    std::string report = Expand(c.report, run.directory);
    if (report.find(": taken, ") == std::string::npos) {
      EXPECT_EQ(run.outcome.exitCode, kFailureExitCode);
      ASSERT_EQ(run.outcome.windows.size(), 1u);
      EXPECT_EQ(run.outcome.windows[0].caption, "Error");
      EXPECT_EQ(run.outcome.windows[0].text, kJavaVersionMissing);
      EXPECT_EQ(run.outcome.windows[0].details, report);
      continue;
    }
    EXPECT_EQ(run.outcome.exitCode, 0u);
    EXPECT_EQ(Texts(run.outcome), std::vector<std::string>{});
    std::string logged;
    bool inReport = false;
    for (const std::string& line : run.log) {
      if (line.rfind("Java runtime search", 0) == 0) inReport = true;
      if (!inReport) continue;
      logged += line + "\r\n";
      if (line.find(": taken, ") != std::string::npos) break;
    }
    EXPECT_EQ(logged, report) << Joined(run.log);
    EXPECT_TRUE(Has(run.log, "Java version: 17 (registry)")) << Joined(run.log);
  }
}

}  // namespace
