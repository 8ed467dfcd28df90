// Finding, loading and starting the Java runtime, as a person meets it: the
// message that names the runtime chosen (or says there is none), the
// options the runtime receives, and the exit code.
//
// Each case copies the example launcher and rewrites string-table entries of
// the copy, writes registry entries into this run's own prefix and lays out
// runtime files in a fresh directory. A "jvm.dll" that is only text is found
// like a runtime but does not load, so the load failure names the path that
// the search chose.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

#include <shlobj.h>

namespace {

struct DiscoveryCase {
  const char* name;
  const char* searchOrder;
  const char* jvmPath;                   // nullptr: none configured
  std::vector<RegistryValue> registry;
  std::vector<const char*> runtimeFiles;  // below the case's directory
  const char* javaHome;                  // "{dir}" expanded; nullptr: unset
  const char* chosen;                    // "{dir}" expanded; nullptr: no runtime found
  const char* jniVersion = nullptr;      // nullptr: 0x00010006
};

constexpr char kJre[] = "Software\\JavaSoft\\Java Runtime Environment";
constexpr char kJre15[] = "Software\\JavaSoft\\Java Runtime Environment\\1.5";
constexpr char kJre16[] = "Software\\JavaSoft\\Java Runtime Environment\\1.6";
constexpr char kJdk16[] = "Software\\JavaSoft\\Java Development Kit\\1.6";

const DiscoveryCase kDiscoveryCases[] = {
    {"EmptyOrderSearchesNothing", "", "rt\\jvm.dll", {{kJre16, "RuntimeLib", "{dir}\\jre\\jvm.dll"}},
     {"rt\\jvm.dll", "jre\\jvm.dll"}, nullptr, nullptr},
    {"OtherCharactersAreSkipped", "9x1", "rt\\jvm.dll", {{kJre16, "RuntimeLib", "{dir}\\jre\\jvm.dll"}},
     {"rt\\jvm.dll", "jre\\jvm.dll"}, nullptr, "{dir}\\jre\\jvm.dll"},
    {"TooOldCurrentVersionThenEnumeration", "1", nullptr,
     {{kJre, "CurrentVersion", "1.5"},
      {kJre15, "RuntimeLib", "{dir}\\jre15\\jvm.dll"},
      {kJre16, "RuntimeLib", "{dir}\\jre16\\jvm.dll"}},
     {"jre15\\jvm.dll", "jre16\\jvm.dll"}, nullptr, "{dir}\\jre16\\jvm.dll"},
    {"MissingRuntimeLibJoinsHomeWithJvmPath", "1", "custom\\jvm.dll",
     {{kJre16, "RuntimeLib", "{dir}\\gone\\jvm.dll"}, {kJre16, "JavaHome", "{dir}\\home"}},
     {"home\\custom\\jvm.dll"}, nullptr, "{dir}\\home\\custom\\jvm.dll"},
    // Step 0 cuts the list in place: the registry steps join only its first entry.
    {"RegistryJoinsOnlyTheFirstJvmPathEntry", "01", "first\\jvm.dll;second\\jvm.dll",
     {{kJre16, "JavaHome", "{dir}\\home"}}, {"home\\second\\jvm.dll", "home\\first\\jvm.dll"}, nullptr,
     "{dir}\\home\\first\\jvm.dll"},
    {"MissingRuntimeLibJoinsHomeWithKitSubpath", "3", nullptr, {{kJdk16, "JavaHome", "{dir}\\jdk"}},
     {"jdk\\jre\\bin\\server\\jvm.dll"}, nullptr, "{dir}\\jdk\\jre\\bin\\server\\jvm.dll"},
    {"RuntimeEnvironmentStepSetsNoKitSubpath", "1", nullptr, {{kJre16, "JavaHome", "{dir}\\jre"}},
     {"jre\\jre\\bin\\client\\jvm.dll"}, nullptr, nullptr},
    {"EmptyJvmPathEntriesAreSkipped", "0", ";;missing\\jvm.dll;;rt\\jvm.dll;", {}, {"rt\\jvm.dll"}, nullptr,
     "rt\\jvm.dll"},
    {"OtherProcessorRuntimeIsSkipped", "0", "other\\jvm.dll;rt\\jvm.dll", {}, {"other\\jvm.dll", "rt\\jvm.dll"},
     nullptr, "rt\\jvm.dll"},
    {"ModernJavaSoftKey", "6", nullptr,
     {{"Software\\JavaSoft\\JDK", "CurrentVersion", "17"}, {"Software\\JavaSoft\\JDK\\17", "JavaHome", "{dir}\\jdk17"}},
     {"jdk17\\bin\\server\\jvm.dll"}, nullptr, "{dir}\\jdk17\\bin\\server\\jvm.dll"},
    {"AdoptiumKey", "7", nullptr,
     {{"Software\\Eclipse Adoptium\\JDK\\17.0.9.9-hotspot\\hotspot\\MSI", "Path", "{dir}\\temurin\\"}},
     {"temurin\\bin\\server\\jvm.dll"}, nullptr, "{dir}\\temurin\\bin\\server\\jvm.dll"},
    {"ZuluKey", "7", nullptr, {{"Software\\Azul Systems\\Zulu\\zulu-21", "InstallationPath", "{dir}\\zulu"}},
     {"zulu\\bin\\client\\jvm.dll"}, nullptr, "{dir}\\zulu\\bin\\client\\jvm.dll"},
    {"ModernKeyTooOldForRequirement", "6", nullptr, {{"Software\\JavaSoft\\JDK\\11", "JavaHome", "{dir}\\jdk11"}},
     {"jdk11\\bin\\server\\jvm.dll"}, nullptr, nullptr, "0x00110000"},
    {"ModernJavaHomeWithoutNotice", "8", nullptr, {}, {"jh\\bin\\server\\jvm.dll"}, "\"{dir}\\jh\"",
     "{dir}\\jh\\bin\\server\\jvm.dll"},
};

class Discovery : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(Discovery, ChoosesTheExpectedRuntime) {
  const DiscoveryCase& c = GetParam();
  std::string directory = MakeCaseDirectory(c.name);
  ClearRuntimeRegistry();
  WriteRegistry(c.registry, directory);
  for (const char* file : c.runtimeFiles) {
    std::string contents = std::string(file).rfind("other", 0) == 0 ? OtherMachineImage() : "not a library";
    WriteBytes(directory + "\\" + file, contents);
  }
  Settings settings = {{config_id::kJvmSearchOrder, c.searchOrder}, {config_id::kJvmPath, c.jvmPath ? c.jvmPath : ""}};
  if (c.jniVersion) settings.push_back({config_id::kJniVersion, c.jniVersion});
  std::wstring launcher = MakeLauncher(directory, settings);
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment;
  if (c.javaHome) environment.push_back({L"JAVA_HOME", FromUtf8(Expand(c.javaHome, directory))});

  Outcome outcome = RunLauncher(launcher, environment);
  std::string expected = c.chosen ? kCannotLoad + Expand(c.chosen, directory) : kJavaVersionMissing;
  EXPECT_EQ(Texts(outcome), std::vector<std::string>{expected});
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  ClearRuntimeRegistry();
}

INSTANTIATE_TEST_SUITE_P(Search, Discovery, testing::ValuesIn(kDiscoveryCases),
                         [](const testing::TestParamInfo<DiscoveryCase>& info) { return info.param.name; });

// Each version registered alone, against a requirement of 1.6 (or 17).
TEST(Discovery, VersionTable) {
  struct VersionCase {
    const char* version;
    const char* requirement;
    bool accepted;
  };
  const VersionCase cases[] = {
      {"1.5", "0x00010006", false},     {"1.5.0_22", "0x00010006", false}, {"1.6", "0x00010006", true},
      {"1.6.0_20", "0x00010006", true}, {"1.8.0_392", "0x00010006", true}, {"2.0", "0x00010006", true},
      {"9", "0x00010006", true},        {"11.0.2", "0x00010006", true},    {"17", "0x00010006", true},
      {"21.0.1", "0x00010006", true},   {"11", "0x00110000", false},       {"17", "0x00110000", true},
  };
  std::string directory = MakeCaseDirectory("versions");
  WriteBytes(directory + "\\jre\\jvm.dll", "not a library");
  for (const VersionCase& c : cases) {
    ClearRuntimeRegistry();
    std::string key = std::string(kJre) + "\\" + c.version;
    WriteRegistry({{key.c_str(), "RuntimeLib", "{dir}\\jre\\jvm.dll"}}, directory);
    Outcome outcome = RunLauncher(
        MakeLauncher(directory, {{config_id::kJvmSearchOrder, "1"}, {config_id::kJniVersion, c.requirement}}));
    std::string expected = c.accepted ? kCannotLoad + directory + "\\jre\\jvm.dll" : kJavaVersionMissing;
    EXPECT_EQ(Texts(outcome), std::vector<std::string>{expected}) << c.version << " against " << c.requirement;
  }
  ClearRuntimeRegistry();
}

// With no usable runtime the configured message is shown unchanged, with the
// search's report as its details: each step tried, each candidate passed
// over and why.
TEST(Discovery, ReportsWhyEachCandidateWasSkipped) {
  // The image the test writes is for the other processor.
  const std::string own = sizeof(void*) == 4 ? "32-bit" : "64-bit";
  const std::string other = sizeof(void*) == 4 ? "64-bit" : "32-bit";
  struct ReportCase {
    const char* name;
    const char* searchOrder;
    const char* jvmPath;
    const char* jniVersion;
    std::vector<RegistryValue> registry;
    std::string details;  // "{dir}" expanded
  };
  const ReportCase cases[] = {
      {"report-width", "05", "other\\jvm.dll;missing\\jvm.dll", "0x00010006", {},
       "Java runtime search (order \"05\", Java 1.6 or later, " + own + "):\r\n"
       "Step 0: the configured jvm-path entries\r\n"
       "  other\\jvm.dll: " + other + " jvm.dll, this launcher is " + own + "\r\n"
       "  missing\\jvm.dll: file missing\r\n"
       "Step 5: JAVA_HOME\\jre\\bin\\client\\jvm.dll\r\n"
       "  JAVA_HOME: not set\r\n"},
      {"report-registry", "16", "", "0x00010006",
       {{kJre, "CurrentVersion", "1.5"},
        {kJre15, "RuntimeLib", "{dir}\\jre15\\jvm.dll"},
        {kJre16, "RuntimeLib", "{dir}\\other16\\jvm.dll"}},
       "Java runtime search (order \"16\", Java 1.6 or later, " + own + "):\r\n"
       "Step 1: registered runtime environments (JavaSoft, IBM, JRockit)\r\n"
       "  HKLM\\Software\\JavaSoft\\Java Runtime Environment\\1.5: Java 1.5 is older than the required 1.6\r\n"
       "  {dir}\\other16\\jvm.dll: " + other + " jvm.dll, this launcher is " + own + "\r\n"
       "  HKLM\\Software\\JavaSoft\\Java Runtime Environment\\1.6: no JavaHome value\r\n"
       "Step 6: JavaSoft's registry keys of Java 9 and later (JDK, JRE)\r\n"
       "  nothing found\r\n"},
      {"report-too-old", "6", "", "0x00110000",
       {{"Software\\JavaSoft\\JDK\\11", "JavaHome", "{dir}\\jdk11"}},
       "Java runtime search (order \"6\", Java 17 or later, " + own + "):\r\n"
       "Step 6: JavaSoft's registry keys of Java 9 and later (JDK, JRE)\r\n"
       "  HKLM\\Software\\JavaSoft\\JDK\\11: Java 11 is older than the required 17\r\n"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory = MakeCaseDirectory(c.name);
    ClearRuntimeRegistry();
    WriteRegistry(c.registry, directory);
    WriteBytes(directory + "\\other\\jvm.dll", OtherMachineImage());
    WriteBytes(directory + "\\other16\\jvm.dll", OtherMachineImage());
    WriteBytes(directory + "\\jre15\\jvm.dll", "not a library");
    WriteBytes(directory + "\\jdk11\\bin\\server\\jvm.dll", "not a library");
    Outcome outcome = RunLauncher(MakeLauncher(directory, {{config_id::kJvmSearchOrder, c.searchOrder},
                                                           {config_id::kJvmPath, c.jvmPath},
                                                           {config_id::kJniVersion, c.jniVersion}}));
    EXPECT_EQ(outcome.exitCode, kFailureExitCode);
    ASSERT_EQ(outcome.windows.size(), 1u);
    EXPECT_EQ(outcome.windows[0].caption, "Error");
    EXPECT_EQ(outcome.windows[0].text, kJavaVersionMissing);
    EXPECT_EQ(outcome.windows[0].details, Expand(c.details, directory));
  }
  ClearRuntimeRegistry();
}

// Step 5 shows the path it is about to try, quotes removed, before trying it.
TEST(Discovery, JavaHomeNoticeComesFirst) {
  std::string directory = MakeCaseDirectory("java-home");
  std::string candidate = directory + "\\jh\\jre\\bin\\client\\jvm.dll";
  WriteBytes(candidate, "not a library");
  Outcome outcome = RunLauncher(MakeLauncher(directory, {{config_id::kJvmSearchOrder, "5"}}),
                                {{L"JAVA_HOME", FromUtf8("\"" + directory + "\\jh\"")}});
  EXPECT_EQ(Texts(outcome), (std::vector<std::string>{candidate, kCannotLoad + candidate}));
  ASSERT_EQ(outcome.windows.size(), 2u);
  EXPECT_NE(outcome.windows[0].caption, "Error");
}

// With the working directory entered early, a relative runtime path is found
// below it.
TEST(Discovery, EarlyWorkingDirectoryResolvesRelativePaths) {
  std::string directory = MakeCaseDirectory("early");
  WriteBytes(directory + "\\work\\rt\\jvm.dll", "not a library");
  Settings settings = {{config_id::kJvmSearchOrder, "0"},
                       {config_id::kJvmPath, "rt\\jvm.dll"},
                       {config_id::kWorkingDirectory, directory + "\\work"}};
  settings.push_back({config_id::kChangeDirectoryEarly, "0"});
  EXPECT_EQ(Texts(RunLauncher(MakeLauncher(directory, settings))), std::vector<std::string>{kJavaVersionMissing});
  settings.back().second = "1";
  EXPECT_EQ(Texts(RunLauncher(MakeLauncher(directory, settings))), std::vector<std::string>{kCannotLoad + std::string("rt\\jvm.dll")});
}

TEST(Loading, LibraryWithoutJniEntryPointsIsRefused) {
  std::string directory = MakeCaseDirectory("no-jni");
  std::string path = Narrow(PathBesideThisProgram(L"jni_create_only.dll"));
  Outcome outcome =
      RunLauncher(MakeLauncher(directory, {{config_id::kJvmSearchOrder, "0"}, {config_id::kJvmPath, path}}));
  EXPECT_EQ(Texts(outcome), std::vector<std::string>{kNoJniInterfaces + path});
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// A runtime found through JAVA_HOME loads although the DLL it imports lies
// only in its home's bin directory, which is not on PATH.
TEST(Loading, RuntimeDirectoriesAreFindableBeforeLoading) {
  std::string directory = MakeCaseDirectory("dependency");
  std::string runtime = directory + "\\home\\bin\\server\\jvm.dll";
  WriteBytes(runtime, "");
  ASSERT_TRUE(CopyFileW(PathBesideThisProgram(L"jni_dependent.dll").c_str(), FromUtf8(runtime).c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(PathBesideThisProgram(L"runtime_dependency.dll").c_str(),
                        FromUtf8(directory + "\\home\\bin\\runtime_dependency.dll").c_str(), FALSE));
  Outcome outcome = RunLauncher(MakeLauncher(directory, {{config_id::kJvmSearchOrder, "8"}}),
                                {{L"JAVA_HOME", FromUtf8(directory + "\\home")}});
  EXPECT_EQ(Texts(outcome), std::vector<std::string>{kNoJniInterfaces + runtime});
}

// Runs the launcher on the test runtime with the given options; the trace
// lines of VM creation.
std::vector<std::string> CreationTrace(const char* name, const std::string& jvmOptions, const std::string& classPath,
                                       Outcome* outcome) {
  std::string directory = MakeCaseDirectory(name);
  std::string trace = directory + "\\trace.txt";
  *outcome = RunLauncher(MakeLauncher(directory, {{config_id::kJvmSearchOrder, "0"},
                                                  {config_id::kJvmPath, TestRuntimePath()},
                                                  {config_id::kJvmOptions, jvmOptions},
                                                  {config_id::kClassPath, classPath}}),
                         {{L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}});
  std::vector<std::string> lines = TraceLines(trace, "JNI_CreateJavaVM");
  for (const std::string& option : TraceLines(trace, "option ")) lines.push_back(option);
  return lines;
}

TEST(Creation, WithoutOptionsTheRuntimeReceivesTheThreeHooks) {
  Outcome outcome;
  std::vector<std::string> trace = CreationTrace("hooks-only", "", "", &outcome);
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "JNI_CreateJavaVM version=0x00010002 nOptions=3 ignoreUnrecognized=0",
                       "JNI_CreateJavaVM result 0",
                       "option \"vfprintf\" extraInfo=set",
                       "option \"abort\" extraInfo=set",
                       "option \"exit\" extraInfo=set",
                   }));
  EXPECT_EQ(Texts(outcome), std::vector<std::string>{kClassNotFound});
}

// The "vfprintf" hook comes first, so that the runtime's complaint about any
// configured option goes through it; "abort" and "exit" follow the options.
TEST(Creation, MessageHookComesBeforeEveryConfiguredOption) {
  Outcome outcome;
  std::vector<std::string> trace = CreationTrace("options", "-Xmx64m \"-Dtitle=a b\" -ea", "", &outcome);
  EXPECT_EQ(trace, (std::vector<std::string>{
                       "JNI_CreateJavaVM version=0x00010002 nOptions=6 ignoreUnrecognized=0",
                       "JNI_CreateJavaVM result 0",
                       "option \"vfprintf\" extraInfo=set",
                       "option \"-Xmx64m\"",
                       "option \"-Dtitle=a b\"",
                       "option \"-ea\"",
                       "option \"abort\" extraInfo=set",
                       "option \"exit\" extraInfo=set",
                   }));
}

// %JAVA_HOME% in the options stands for the home of the registered version
// that was chosen, and for nothing when no registry step chose the runtime.
TEST(Creation, JavaHomeReferenceIsTheChosenRegistryHome) {
  ClearRuntimeRegistry();
  std::string directory = MakeCaseDirectory("registry-home");
  WriteRegistry({{kJre16, "RuntimeLib", TestRuntimePath().c_str()}, {kJre16, "JavaHome", "{dir}\\home"}}, directory);
  std::string trace = directory + "\\trace.txt";
  const char* options = "-Dhome=%JAVA_HOME%";
  RunLauncher(
      MakeLauncher(directory,
                   {{config_id::kJvmSearchOrder, "1"}, {config_id::kJvmOptions, options}, {config_id::kClassPath, ""}}),
      {{L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}});
  // The trace writes a backslash as two.
  std::string home = directory + "\\home";
  for (std::size_t at = 0; (at = home.find('\\', at)) != std::string::npos; at += 2) home.insert(at, 1, '\\');
  EXPECT_EQ(TraceLines(trace, "option \"-D"), std::vector<std::string>{"option \"-Dhome=" + home + "\""});

  DeleteFileA(trace.c_str());
  RunLauncher(MakeLauncher(directory, {{config_id::kJvmSearchOrder, "01"},
                                       {config_id::kJvmPath, TestRuntimePath()},
                                       {config_id::kJvmOptions, options},
                                       {config_id::kClassPath, ""}}),
              {{L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}});
  EXPECT_EQ(TraceLines(trace, "option \"-D"), std::vector<std::string>{"option \"-Dhome=\""});
  ClearRuntimeRegistry();
}

TEST(Creation, UnrecognisedOptionFailsWithTheRuntimePath) {
  Outcome outcome;
  CreationTrace("bad-option", "-Xbogus", "", &outcome);
  EXPECT_EQ(Texts(outcome), std::vector<std::string>{kCannotCreate + TestRuntimePath()});
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// Options edited by hand hold doubled and trailing spaces: the runtime gets
// only the options themselves, from the configuration and from the INI
// file, while the arguments of main keep their empty ones.
TEST(Creation, EmptyOptionsAreLeftOut) {
  struct Case {
    const char* configured;
    const char* ini;  // JvmOptions in the INI file; nullptr: no file
    std::vector<std::string> options;
    std::string properties;
  };
  const Case cases[] = {
      {"-Dt.a=1  -Dt.b=2 ", nullptr, {"option \"-Dt.a=1\"", "option \"-Dt.b=2\""}, "t.a=1\r\nt.b=2\r\n"},
      {"  -Dt.a=1   ", nullptr, {"option \"-Dt.a=1\""}, "t.a=1\r\nt.b=null\r\n"},
      {"-Dt.a=1", "-Dt.a=3    -Dt.b=4", {"option \"-Dt.a=3\"", "option \"-Dt.b=4\""}, "t.a=3\r\nt.b=4\r\n"},
  };
  Application application = MakeApplication("empty-options", "property t.a\nproperty t.b\nargs\n");
  const std::string trace = application.directory + "\\trace.txt";
  const std::string ini = application.directory + "\\tamo.ini";
  Set(application, config_id::kAppOptions, "x  y");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    DeleteFileA(trace.c_str());
    DeleteFileA(ini.c_str());
    if (c.ini != nullptr) WriteBytes(ini, std::string("[Application Configuration]\r\nJvmOptions=") + c.ini + "\r\n");
    Set(application, config_id::kJvmOptions, c.configured);
    Set(application, config_id::kIniFileName, "tamo.ini");
    LaunchOptions options;
    options.program = MakeLauncher(application.directory, application.settings);
    options.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}};
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    EXPECT_EQ(process.RunToEnd(kTimeoutMs), 0u);
    for (const WatchedWindow& window : process.windows()) ADD_FAILURE() << window.text;
    std::vector<std::string> received;
    for (const std::string& line : TraceLines(trace, "option ")) {
      if (line.find("extraInfo=set") == std::string::npos && line.rfind("option \"-Djava.class.path=", 0) != 0) {
        received.push_back(line);
      }
    }
    EXPECT_EQ(received, c.options);
    EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), c.properties + ArgumentLines({"x", "", "y"}));
  }
}

// The runtime aborts inside creation (initial heap above the maximum): its
// banner becomes the details of the abort message, and the process ends
// abnormally.
TEST(Creation, AbortShowsTheCapturedOutputAndEndsAbnormally) {
  Outcome outcome;
  CreationTrace("abort", "-Xms256m -Xmx64m", "", &outcome);
  ASSERT_GE(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].text, "JVM has aborted due to an internal error.");
  EXPECT_EQ(outcome.windows[0].details,
            "Error occurred during initialization of VM\r\n"
            "Initial heap size set to a larger value than the maximum heap size\r\n");
  EXPECT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.exitCode, 3u);
}

// On the legacy platform, windowed with captured output, the launcher has a
// console titled "vtc" and its process id, which never shows.
TEST(LegacyPlatformConsole, ExistsButStaysHidden) {
  LegacyPlatform legacy("tamo.exe");
  std::string directory = MakeCaseDirectory("legacy");
  LaunchOptions options;
  options.program = MakeLauncher(directory, {{config_id::kJvmSearchOrder, "0"},
                                             {config_id::kJvmPath, TestRuntimePath()},
                                             {config_id::kJvmOptions, ""},
                                             {config_id::kClassPath, ""}});
  // Wine attaches a windowed program started by a console program to that
  // console, where Windows gives it none; the launcher's own console then
  // cannot be made. Leave it, so the launcher starts as from Explorer.
  FreeConsole();
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  std::optional<WatchedWindow> message = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, kClassNotFound);
  ConsoleSearch search{"vtc" + std::to_string(process.processId())};
  EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&search));
  ASSERT_NE(search.found, nullptr);
  EXPECT_FALSE(IsWindowVisible(search.found));
  process.Close(*message, CloseAction::kOk);
  EXPECT_EQ(process.WaitForExit(kTimeoutMs), kFailureExitCode);
}

BOOL CALLBACK CountVisibleConsoles(HWND window, LPARAM lParam) {
  char name[64];
  if (IsWindowVisible(window) && GetClassNameA(window, name, sizeof name) > 0 &&
      std::string(name) == "WineConsoleClass") {
    ++*reinterpret_cast<int*>(lParam);
  }
  return TRUE;
}

// Windowed on NT: a console shows only when the INI file asks for one (which
// also sets both streams to unchanged); captured output needs none.
TEST(NtConsole, VisibleOnlyWhenAskedFor) {
  FreeConsole();  // see LegacyPlatformConsole
  for (bool asked : {false, true}) {
    std::string directory = MakeCaseDirectory(asked ? "console-asked" : "console-not-asked");
    if (asked) WriteBytes(directory + "\\tamo.ini", "[Application Configuration]\r\nShowConsole=1\r\n");
    LaunchOptions options;
    options.program = MakeLauncher(directory, {{config_id::kJvmSearchOrder, "0"},
                                               {config_id::kJvmPath, TestRuntimePath()},
                                               {config_id::kJvmOptions, ""},
                                               {config_id::kClassPath, ""},
                                               {config_id::kIniFileName, "tamo.ini"}});
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    std::optional<WatchedWindow> message = process.WaitForWindow(kTimeoutMs);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, kClassNotFound);
    // The consoles are made before the message: the launcher has one now
    // exactly when it was asked for (this process has none of its own).
    bool attached = AttachConsole(process.processId());
    if (attached) FreeConsole();
    EXPECT_EQ(attached, asked) << (asked ? "asked" : "not asked");
    // Wine's console host shows its window a little after the program goes on.
    int consoles = 0;
    for (DWORD waited = 0; asked && waited < kTimeoutMs && consoles == 0; waited += 100) {
      Sleep(100);
      EnumWindows(CountVisibleConsoles, reinterpret_cast<LPARAM>(&consoles));
    }
    if (!asked) EnumWindows(CountVisibleConsoles, reinterpret_cast<LPARAM>(&consoles));
    EXPECT_EQ(consoles, asked ? 1 : 0) << (asked ? "asked" : "not asked");
    process.Close(*message, CloseAction::kOk);
    EXPECT_EQ(process.WaitForExit(kTimeoutMs), kFailureExitCode);
  }
}

TEST(MainClass, ArgumentsFollowTheStaticOptions) {
  struct ArgumentCase {
    const char* staticOptions;
    const char* appOptions;
    std::vector<std::wstring> arguments;
    std::vector<std::string> received;
  };
  const ArgumentCase cases[] = {
      {"", "x \"y z\"", {}, {"x", "y z"}},
      {"", "x", {L"c", L"d e"}, {"c", "d e"}},
      {"a b", "x", {L"c", L"d"}, {"a", "b", "c", "d"}},
      {"a b", "x", {}, {"a", "b", "x"}},
      {"", "", {}, {}},
  };
  Application application = MakeApplication("arguments", "args\n");
  for (const ArgumentCase& c : cases) {
    Set(application, config_id::kStaticOptions, c.staticOptions);
    Set(application, config_id::kAppOptions, c.appOptions);
    Outcome outcome = RunApplication(application, c.arguments);
    EXPECT_EQ(Texts(outcome), std::vector<std::string>{}) << c.staticOptions << " | " << c.appOptions;
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), ArgumentLines(c.received))
        << c.staticOptions << " | " << c.appOptions;
  }
}

// Accented text from the command line and from the configuration reaches
// main in the ANSI code page, unchanged.
TEST(MainClass, AccentedArgumentsArriveUnchanged) {
  Application application = MakeApplication("accents", "args\n");
  std::string configured = Narrow(L"ni\u00F1o");
  Set(application, config_id::kStaticOptions, configured);
  RunApplication(application, {L"caf\u00E9", L"\u00C1rbol \u00FC"});
  EXPECT_EQ(ReadBytes(application.directory + "\\out.log"),
            ArgumentLines({configured, Narrow(L"caf\u00E9"), Narrow(L"\u00C1rbol \u00FC")}));
}

TEST(MainClass, SystemExitEndsTheLauncherWithItsCode) {
  for (const char* code : {"3", "-2", "70000"}) {
    Application application = MakeApplication("exit", std::string("exit ") + code + "\n");
    Outcome outcome = RunApplication(application);
    EXPECT_EQ(outcome.exitCode, static_cast<DWORD>(std::stol(code))) << code;
    EXPECT_EQ(Texts(outcome), std::vector<std::string>{}) << code;
  }
}

// With the output captured, the runtime's description of the missing class
// is the message's details, followed by the class path the VM was given.
TEST(MainClass, MissingMainClassIsNamedInSlashForm) {
  Application application = MakeApplication("missing-class", "args\n");
  Set(application, config_id::kClassPath, application.directory + "\\elsewhere");
  Set(application, config_id::kStdOutMode, "2");
  Set(application, config_id::kStdErrMode, "2");
  Outcome outcome = RunApplication(application);
  EXPECT_EQ(Texts(outcome), std::vector<std::string>{kClassNotFound});
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].details,
            "Exception in thread \"main\" java.lang.NoClassDefFoundError: com/tamo/ui/TamoLauncher\r\n"
            "Caused by: java.lang.ClassNotFoundException: com.tamo.ui.TamoLauncher\r\n"
            "\r\n"
            "Class path given to the Java VM:\r\n"
            "  " + application.directory + "\\elsewhere  <- does not exist\r\n");
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// The jar holding the main class is missing: the details list the class
// path as the VM received it, the folder's archives added, the missing jar
// marked. Nothing is captured (both streams left alone), so that is all the
// details hold.
TEST(MainClass, MissingJarIsMarkedInTheClassPathReport) {
  Application application = MakeApplication("missing-jar", "args\n");
  Set(application, config_id::kStdOutMode, "0");
  Set(application, config_id::kStdErrMode, "0");
  WriteBytes(application.directory + "\\lib\\util.zip", "no archive");
  Set(application, config_id::kClassPath, "Tamo.jar;lib;%VT_TEST_EXTRA%");
  std::wstring launcher = MakeLauncher(application.directory, application.settings);
  Outcome outcome = RunLauncher(launcher, {{L"VT_TEST_EXTRA", FromUtf8(application.directory + "\\extra")}});
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].text, kClassNotFound);
  EXPECT_EQ(outcome.windows[0].details,
            "Class path given to the Java VM:\r\n"
            "  Tamo.jar  <- does not exist\r\n"
            "  lib\r\n"
            "  lib\\util.zip\r\n"
            "  " + application.directory + "\\extra  <- does not exist\r\n");
}

// The launcher moves to working-directory, or back to the start directory,
// after the VM was created; relative entries are checked where the VM
// looked for them, in the executable's directory.
TEST(MainClass, RelativeEntriesAreCheckedWhereTheVmResolvedThem) {
  struct Case {
    const char* name;
    Settings more;
  };
  const Case cases[] = {
      {"report-working-directory", {{config_id::kWorkingDirectory, "work"}}},
      {"report-start-directory", {{config_id::kRestoreStartDirectory, "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application application = MakeApplication(c.name, "args\n");
    Set(application, config_id::kStdOutMode, "0");
    Set(application, config_id::kStdErrMode, "0");
    Set(application, config_id::kClassPath, "lib;missing.jar");
    for (const auto& [id, text] : c.more) Set(application, id, text);
    WriteBytes(application.directory + "\\lib\\util.zip", "no archive");
    WriteBytes(application.directory + "\\work\\missing.jar", "where the VM did not look");
    LaunchOptions options = Launcher(MakeLauncher(application.directory, application.settings));
    options.currentDirectory = FromUtf8(application.directory + "\\work");
    Outcome outcome = RunLauncher(options);
    EXPECT_EQ(outcome.exitCode, kFailureExitCode);
    ASSERT_EQ(outcome.windows.size(), 1u);
    EXPECT_EQ(outcome.windows[0].text, kClassNotFound);
    EXPECT_EQ(outcome.windows[0].details,
              "Class path given to the Java VM:\r\n"
              "  lib\r\n"
              "  lib\\util.zip\r\n"
              "  missing.jar  <- does not exist\r\n");
  }
}

TEST(MainClass, ClassWithoutMainIsReported) {
  Application application = MakeApplication("no-main", "");
  DeleteFileA((application.directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.script").c_str());
  Outcome outcome = RunApplication(application);
  EXPECT_EQ(Texts(outcome), std::vector<std::string>{"No se encuentra el m\xC3\xA9todo: main(java/lang/String[])"});
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// The exception's trace goes to the redirected System.err before the
// message shows.
TEST(MainClass, ExceptionFromMainIsReported) {
  Application application = MakeApplication("throws", "out before\nthrow java.lang.IllegalStateException boom\n");
  Outcome outcome = RunApplication(application);
  EXPECT_EQ(Texts(outcome), std::vector<std::string>{"Error invocando m\xC3\xA9todo: main(java/lang/String[])"});
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), "before\r\n");
  std::string trace = ReadBytes(application.directory + "\\err.log");
  EXPECT_NE(trace.find("java.lang.IllegalStateException: boom\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("at com.tamo.ui.TamoLauncher.main(TamoLauncher.script:2)"), std::string::npos) << trace;
}

// Mode 1 for both streams with one file name: one file holding both in
// order, emptied at every start; a stream in mode 0 is left alone.
// A modular application beside the example's class path: the module
// com.tamo.app as a folder in "mods" (module-info.script stands for
// module-info.class in the test runtime), declaring Main as its main class
// unless declared is empty, with a second class, Other.
Application MakeModularApplication(const char* name, const char* declared) {
  Application application = MakeApplication(name, "out class path\n");
  std::string module = application.directory + "\\mods\\com.tamo.app";
  WriteBytes(module + "\\module-info.class", "");
  WriteBytes(module + "\\module-info.script",
             std::string("module com.tamo.app\n") + (declared[0] != '\0' ? "main-class " : "") + declared + "\n");
  for (const char* type : {"Main", "Other"}) {
    WriteBytes(module + "\\com\\tamo\\app\\" + type + ".class", "");
    WriteBytes(module + "\\com\\tamo\\app\\" + type + ".script", std::string("out ") + type + " of the module\nargs\n");
  }
  Set(application, config_id::kModulePath, "mods;%VT_TEST_MODULES%");
  Set(application, config_id::kMainModule, "com.tamo.app");
  return application;
}

// The module path as configured, %NAME% expanded, and the root module reach
// the VM as `java -m` gives them, after the class path, which stays; without
// main-module a module path is not passed at all.
TEST(ModularStart, TheVmReceivesTheModulePathAndTheRootModule) {
  struct Case {
    const char* mainModule;
    std::vector<std::string> moduleOptions;
  };
  const Case cases[] = {
      {"com.tamo.app", {"option \"--module-path=mods;C:\\\\extra mods\"", "option \"-Djdk.module.main=com.tamo.app\""}},
      {"com.tamo.app/com.tamo.app.Other",
       {"option \"--module-path=mods;C:\\\\extra mods\"", "option \"-Djdk.module.main=com.tamo.app\""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mainModule);
    Application application = MakeModularApplication("module-options", "com.tamo.app.Main");
    Set(application, config_id::kMainModule, c.mainModule);
    std::string trace = application.directory + "\\trace.txt";
    RunLauncher(MakeLauncher(application.directory, application.settings),
                {{L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}, {L"VT_TEST_MODULES", L"C:\\extra mods"}});
    // The trace doubles each backslash.
    std::string classPath = application.directory + "\\classes";
    for (std::size_t at = 0; (at = classPath.find('\\', at)) != std::string::npos; at += 2) classPath.insert(at, 1, '\\');
    std::vector<std::string> expected = {"option \"vfprintf\" extraInfo=set",
                                         "option \"-Djava.class.path=" + classPath + "\""};
    expected.insert(expected.end(), c.moduleOptions.begin(), c.moduleOptions.end());
    expected.push_back("option \"abort\" extraInfo=set");
    expected.push_back("option \"exit\" extraInfo=set");
    EXPECT_EQ(TraceLines(trace, "option "), expected);
  }
}

// main runs from the module's declared main class, or from the class after
// "/", with the launcher's arguments; without main-module the class path's
// main class runs as before.
TEST(ModularStart, MainRunsFromTheModule) {
  struct Case {
    const char* mainModule;
    const char* out;
  };
  const Case cases[] = {
      {"com.tamo.app", "Main of the module\r\narg[0]=a b\r\n"},
      {"com.tamo.app/com.tamo.app.Other", "Other of the module\r\narg[0]=a b\r\n"},
      {"", "class path\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mainModule);
    Application application = MakeModularApplication("module-main", "com.tamo.app.Main");
    Set(application, config_id::kMainModule, c.mainModule);
    Outcome outcome = RunApplication(application, {L"a b"});
    EXPECT_EQ(Texts(outcome), std::vector<std::string>{});
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), c.out);
  }
}

// A module that declares no main class is named in the class-not-found
// message. A root module missing from the module path stops the VM while it
// starts: the runtime says why on its own standard output, which the
// windowed launcher captures while the VM starts, and aborts.
TEST(ModularStart, ModuleWithoutMainClassOrMissingIsReported) {
  struct Case {
    const char* name;
    const char* mainModule;
    const char* declared;
    const char* message;
    const char* details;
    DWORD exitCode;
  };
  const Case cases[] = {
      {"module-no-main", "com.tamo.app", "", "No se encuentra la clase: com.tamo.app", "", kFailureExitCode},
      {"module-missing", "com.tamo.absent", "com.tamo.app.Main", "JVM has aborted due to an internal error.",
       "Error occurred during initialization of boot layer\r\n"
       "java.lang.module.FindException: Module com.tamo.absent not found\r\n",
       3u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application application = MakeModularApplication(c.name, c.declared);
    Set(application, config_id::kMainModule, c.mainModule);
    // Both streams captured, as a new configuration has them.
    Set(application, config_id::kStdOutMode, "2");
    Set(application, config_id::kStdErrMode, "2");
    Outcome outcome = RunApplication(application);
    EXPECT_EQ(Texts(outcome), std::vector<std::string>{c.message});
    if (!outcome.windows.empty()) EXPECT_EQ(outcome.windows[0].details, c.details);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), "");
  }
}

TEST(Redirection, StreamsToFiles) {
  Application application = MakeApplication("files", "out one\nerr two\nout three\n");
  std::string shared = application.directory + "\\both.log";
  Set(application, config_id::kStdOutFile, shared);
  Set(application, config_id::kStdErrFile, shared);
  WriteBytes(shared, "left from an earlier run\r\n");
  RunApplication(application);
  RunApplication(application);
  EXPECT_EQ(ReadBytes(shared), "one\r\ntwo\r\nthree\r\n");

  Set(application, config_id::kStdOutFile, application.directory + "\\out.log");
  Set(application, config_id::kStdErrFile, application.directory + "\\err.log");
  RunApplication(application);
  EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), "one\r\nthree\r\n");
  EXPECT_EQ(ReadBytes(application.directory + "\\err.log"), "two\r\n");

  Set(application, config_id::kStdErrMode, "0");
  DeleteFileA((application.directory + "\\err.log").c_str());
  Outcome outcome = RunApplication(application);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), "one\r\nthree\r\n");
  EXPECT_EQ(GetFileAttributesA((application.directory + "\\err.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

// user.dir names the working directory entered after the VM was created.
TEST(Properties, LauncherFactsReachJava) {
  Application application = MakeApplication(
      "properties",
      "property user.dir\nproperty vantrel.exe.path\nproperty vantrel.csidl.appdata\n"
      "property vantrel.csidl.local.appdata\nproperty vantrel.csidl.personal\n");
  CreateDirectoryA((application.directory + "\\work").c_str(), nullptr);
  Set(application, config_id::kWorkingDirectory, application.directory + "\\work");
  Set(application, config_id::kChangeDirectoryEarly, "0");
  Set(application, config_id::kStdOutFile, "..\\out.log");
  Outcome outcome = RunApplication(application);
  EXPECT_EQ(outcome.exitCode, 0u);
  std::string expected =
      "user.dir=" + application.directory + "\\work\r\nvantrel.exe.path=" + application.directory + "\\tamo.exe\r\n";
  for (auto [id, name] : {std::pair{26, "appdata"}, std::pair{28, "local.appdata"}, std::pair{5, "personal"}}) {
    char folder[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, folder, id, FALSE));
    expected += std::string("vantrel.csidl.") + name + "=" + folder + "\r\n";
  }
  EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), expected);
}

// Mode 2: both streams reach the captured text through one pipe, shown as
// the details of the failure.
TEST(Capture, FailingMainShowsItsOutputAsDetails) {
  Application application =
      MakeApplication("capture", "out before\nerr on error\nthrow java.lang.IllegalStateException boom\n");
  Set(application, config_id::kStdOutMode, "2");
  Set(application, config_id::kStdErrMode, "2");
  std::string trace = application.directory + "\\trace.txt";
  LaunchOptions options;
  options.program = MakeLauncher(application.directory, application.settings);
  options.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  EXPECT_EQ(process.RunToEnd(kTimeoutMs), kFailureExitCode);
  ASSERT_EQ(process.windows().size(), 1u);
  const WatchedWindow& message = process.windows()[0];
  EXPECT_EQ(message.text, "Error invocando m\xC3\xA9todo: main(java/lang/String[])");
  EXPECT_EQ(message.details.rfind("before\r\non error\r\n", 0), 0u) << message.details;
  EXPECT_NE(message.details.find("java.lang.IllegalStateException: boom\r\n"), std::string::npos) << message.details;
  EXPECT_NE(message.details.find("at com.tamo.ui.TamoLauncher.main(TamoLauncher.script:3)"), std::string::npos)
      << message.details;
  std::string pipe = "\\\\\\\\.\\\\pipe\\\\" + std::to_string(process.processId());
  std::vector<std::string> setters = TraceLines(trace, "System.setOut");
  for (const std::string& line : TraceLines(trace, "System.setErr")) setters.push_back(line);
  EXPECT_EQ(setters, (std::vector<std::string>{"System.setOut \"" + pipe + "\"", "System.setErr \"" + pipe + "\""}));
  std::vector<std::string> opened;
  for (const std::string& line : TraceLines(trace, "FileOutputStream")) opened.push_back(line);
  EXPECT_EQ(opened.size(), 1u) << testing::PrintToString(opened);
}

// Far more than the 8 KB kept: the details hold the newest whole lines.
TEST(Capture, KeepsTheNewestLines) {
  std::string script;
  for (int i = 0; i < 400; ++i) script += "out line " + std::to_string(1000 + i) + " ..............................\n";
  script += "throw java.lang.IllegalStateException late\n";
  Application application = MakeApplication("capture-many", script);
  Set(application, config_id::kStdOutMode, "2");
  Set(application, config_id::kStdErrMode, "2");
  Outcome outcome = RunApplication(application);
  ASSERT_EQ(outcome.windows.size(), 1u);
  const std::string& details = outcome.windows[0].details;
  EXPECT_LE(details.size(), 8191u);
  EXPECT_GT(details.size(), 7000u);
  EXPECT_EQ(details.rfind("line ", 0), 0u) << details.substr(0, 80);
  EXPECT_EQ(details.find("line 1000 "), std::string::npos);
  EXPECT_NE(details.find("line 1399 ....."), std::string::npos);
  EXPECT_NE(details.find("java.lang.IllegalStateException: late"), std::string::npos);
}

}  // namespace

namespace {

// The example application as the README's main command runs it: tamo.exe
// made by the builder from examples/tamo/tamo.toml, Tamo.jar beside it, and
// the test runtime registered like an installed Java 8.
TEST(Example, TamoRunsOnARegisteredRuntime) {
  if (GetFileAttributesW(PathBesideThisProgram(L"Tamo.jar").c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "Tamo.jar was not built (no javac)";
  }
  ClearRuntimeRegistry();
  std::string home = Narrow(PathBesideThisProgram(L"test-jre"));
  WriteRegistry({{kJre, "CurrentVersion", "1.8"},
                 {"Software\\JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib",
                  (home + "\\bin\\server\\jvm.dll").c_str()}},
                "");
  LaunchOptions options;
  options.program = PathBesideThisProgram(L"tamo.exe");
  options.arguments = {L"uno", L"d\u00F3s"};
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  EXPECT_EQ(process.RunToEnd(kTimeoutMs), kFailureExitCode);
  ClearRuntimeRegistry();

  ASSERT_EQ(process.windows().size(), 1u);
  const WatchedWindow& message = process.windows()[0];
  EXPECT_EQ(message.text, "Error invocando m\xC3\xA9todo: main(java/lang/String[])");
  std::string bin = Narrow(PathBesideThisProgram(L""));
  if (!bin.empty() && bin.back() == '\\') bin.pop_back();
  EXPECT_EQ(message.details,
            "Tamo: hello from the example application\r\n"
            "arg[0]=uno\r\n"
            "arg[1]=d\xC3\xB3s\r\n"
            "java.class.path=Tamo.jar;lib\r\n"
            "user.dir=" + bin + "\r\n"
            "vantrel.exe.path=" + bin + "\\tamo.exe\r\n"
            "Tamo: a line on standard error\r\n"
            "Exception in thread \"main\" java.lang.IllegalStateException: the example ends here, to show its "
            "captured output\r\n"
            "\tat com.tamo.ui.TamoLauncher.main(TamoLauncher.script:8)\r\n");
}

}  // namespace
