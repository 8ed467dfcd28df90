// What a launcher's identity settings do, as a person meets them: the
// instance id that lets two products with one main class run side by side,
// each with its own extracted archives; the AppUserModelID the process has
// when its VM starts; and the rule by which the command line becomes main's
// arguments. The example's main class runs on the test runtime.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/archive_case.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

constexpr char kAlreadyRunning[] = "Tamo ya est\xC3\xA1 activo.";

std::string TemporaryDirectory() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  return Narrow(base);
}

// One product: its own directory and launcher, whose only class path is its
// embedded app.jar (extracted to the temporary directory) with a main that
// says it runs and then waits for its release.
struct Product {
  std::string directory;
  std::wstring launcher;
  std::string jar;
  WatchedProcess process;
};

void MakeProduct(Product& product, const char* name, const std::string& instanceId) {
  product.directory = MakeCaseDirectory(name);
  const std::string& d = product.directory;
  product.jar = ApplicationJar("write " + d + "\\running.txt yes\nwait-file " + d + "\\release\n");
  product.launcher = MakeLauncher(d, {{config_id::kJvmSearchOrder, "0"},
                                      {config_id::kJvmPath, TestRuntimePath()},
                                      {config_id::kClassPath, ""},
                                      {config_id::kAllowMultipleInstances, "0"},
                                      {config_id::kExtractionMode, "2"},
                                      {config_id::kDeleteExtractedOnExit, "1"},
                                      {config_id::kInstanceId, instanceId}});
  WriteArchiveResource(product.launcher, {{"app.jar", kArchiveTime, &product.jar}});
}

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 1200 && !Exists(path); ++i) Sleep(50);
  return Exists(path);
}

void StartProduct(Product& product) {
  LaunchOptions options = Launcher(product.launcher);
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  ASSERT_TRUE(product.process.Start(options));
}

void EndProduct(Product& product) {
  WriteBytes(product.directory + "\\release", "go on\r\n");
  EXPECT_EQ(product.process.WaitForExit(kTimeoutMs).value_or(kTerminatedExitCode), 0u);
}

// Two products built on one main class, each with its own instance id, run
// at the same time, each from its own folder of extracted archives.
TEST(InstanceId, TwoProductsWithOneMainClassRunSideBySide) {
  const std::string temporary = TemporaryDirectory();
  const char* ids[] = {"Vantrel.Test.ProductA", "Vantrel.Test.ProductB"};
  for (const char* id : ids) RemoveTree(temporary + id);
  Product products[2];
  for (int i = 0; i < 2; ++i) {
    MakeProduct(products[i], i == 0 ? "instance-a" : "instance-b", ids[i]);
    StartProduct(products[i]);
    ASSERT_TRUE(WaitForFile(products[i].directory + "\\running.txt")) << ids[i] << " did not start";
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(products[i].process.windows().empty()) << products[i].process.windows()[0].text;
    EXPECT_EQ(ReadBytes(temporary + ids[i] + "\\app.jar"), products[i].jar);
  }
  for (Product& product : products) EndProduct(product);
  for (const char* id : ids) RemoveTree(temporary + id);
}

// Without an instance id (a launcher of an older builder, or the id left
// empty), the main class names the lock: the second product is refused as a
// second start of the first, as it always was.
TEST(InstanceId, WithoutItTheSecondProductIsRefusedAsAlreadyRunning) {
  Product first;
  Product second;
  MakeProduct(first, "instance-none-a", "");
  MakeProduct(second, "instance-none-b", "");
  StartProduct(first);
  ASSERT_TRUE(WaitForFile(first.directory + "\\running.txt"));
  Outcome refused = RunLauncher(Launcher(second.launcher));
  ASSERT_EQ(refused.windows.size(), 1u);
  EXPECT_EQ(refused.windows[0].caption, "Error");
  EXPECT_EQ(refused.windows[0].text, kAlreadyRunning);
  EXPECT_EQ(refused.exitCode, 0u);
  EXPECT_FALSE(Exists(second.directory + "\\running.txt"));
  EndProduct(first);
}

// The process has the configured AppUserModelID by the time its VM is
// created; without one it has none. Wine 8 stubs the shell's functions for
// it (setting succeeds, reading answers E_NOTIMPL): there only the start
// that goes on is seen.
TEST(AppUserModelId, IsTheProcesssBeforeTheVmStarts) {
  struct Case {
    const char* name;
    const char* id;
    const char* traced;
  };
  const Case cases[] = {
      {"app-id-set", "Vantrel.Test.Editor", "app user model id at JNI_CreateJavaVM \"Vantrel.Test.Editor\""},
      {"app-id-empty", "", "app user model id at JNI_CreateJavaVM none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application application = MakeApplication(c.name, "out started\n");
    Set(application, config_id::kAppUserModelId, c.id);
    std::string trace = application.directory + "\\trace.txt";
    LaunchOptions options = Launcher(MakeLauncher(application.directory, application.settings));
    options.environment = {{L"VANTREL_TEST_JVM_TRACE", FromUtf8(trace)}, {L"VANTREL_TEST_JVM_TRACE_APP_ID", L"1"}};
    Outcome outcome = RunLauncher(options);
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), "started\r\n");
    std::vector<std::string> traced = TraceLines(trace, "app user model id");
    if (traced == std::vector<std::string>{"app user model id at JNI_CreateJavaVM unknown"}) continue;
    EXPECT_EQ(traced, std::vector<std::string>{c.traced});
  }
}

// The arguments main receives from a command line under each rule; a
// launcher without the entry keeps the classic rule.
TEST(ArgumentRules, CommandLineBecomesMainsArguments) {
  struct Case {
    const wchar_t* commandLine;  // after the program's name
    std::vector<std::string> classic;
    std::vector<std::string> windows;
  };
  const Case cases[] = {
      {L" a\\\"b c", {"a\\\"b c"}, {"a\"b", "c"}},
      {L" \"C:\\Program Files\\\" next", {"C:\\Program Files\\", "next"}, {"C:\\Program Files\" next"}},
      {L" a\\\\\"b c\"", {"a\\\\\"b c\""}, {"a\\b c"}},
      {L" one\ttwo", {"one\ttwo"}, {"one", "two"}},
      {L" \"say \"\"hi\"\"\"", {"say \"\"hi\"\""}, {"say \"hi\""}},
      {L" plain \"two words\"", {"plain", "two words"}, {"plain", "two words"}},
  };
  struct Rule {
    const char* stored;  // "": a launcher without the entry
    bool windows;
  };
  const Rule rules[] = {{"", false}, {"0", false}, {"1", true}};
  for (const Rule& rule : rules) {
    Application application = MakeApplication("argument-rules", "args\n");
    Set(application, config_id::kArgumentRules, rule.stored);
    std::wstring launcher = MakeLauncher(application.directory, application.settings);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("rule \"") + rule.stored + "\", command line" + ToUtf8(c.commandLine));
      LaunchOptions options = Launcher(launcher);
      options.rawArguments = c.commandLine;
      EXPECT_EQ(RunLauncher(options).exitCode, 0u);
      EXPECT_EQ(ReadBytes(application.directory + "\\out.log"), ArgumentLines(rule.windows ? c.windows : c.classic));
    }
  }
}

}  // namespace
