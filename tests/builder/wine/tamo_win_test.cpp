// The real launcher configured by vantrel-build from examples/tamo/tamo.toml
// against bin/vantrel.exe, whose configuration comes from resources/: the
// same string table and, when started, the same message and exit code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "config/resource_ids.h"
#include "tests/support/watch/watch.h"

#ifdef _WIN64
#define VANTREL_TEST_WIDTH "64-bit"
#else
#define VANTREL_TEST_WIDTH "32-bit"
#endif

namespace {

constexpr wchar_t kConfigured[] = L"builder_tamo.exe";
constexpr wchar_t kReference[] = L"vantrel.exe";

constexpr DWORD kTimeoutMs = 60000;
constexpr DWORD kNoJavaExitCode = 0xFFFFFFFF;
// The details: the search of the example's order "01234" on a machine
// without Java.
constexpr char kNoJavaSearchReport[] =
    "Java runtime search (order \"01234\", Java 1.6 or later, " VANTREL_TEST_WIDTH "):\r\n"
    "Step 0: the configured jvm-path entries\r\n  nothing found\r\n"
    "Step 1: registered runtime environments (JavaSoft, IBM, JRockit)\r\n  nothing found\r\n"
    "Step 2: registered JavaSoft development kits (jre\\bin\\client), then JRockit (jre\\bin\\jrockit)\r\n"
    "  nothing found\r\n"
    "Step 3: registered JavaSoft development kits (jre\\bin\\server)\r\n  nothing found\r\n"
    "Step 4: registered JavaSoft and IBM development kits (jre\\bin\\classic)\r\n  nothing found\r\n";
constexpr char kNoJavaText[] =
    "Tamo necesita Java 6 o una versi\xC3\xB3n posterior, que no se encuentra instalada en este equipo. "
    "Puede descargarla en https://www.java.com/es/download/";

UniqueModule LoadAsData(const wchar_t* name) {
  return UniqueModule(LoadLibraryExW(PathBesideThisProgram(name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
}

// The entry as the launcher reads it, or "<absent>" (Windows reads an empty
// entry as absent), which makes a failure message show the side that lacks it.
std::string LoadText(HMODULE module, UINT id) {
  char text[4096];
  int length = LoadStringA(module, id, text, sizeof text);
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "<absent>";
}

TEST(ConfiguredTamoLauncher, CarriesTheStringTableOfTheReferenceLauncher) {
  UniqueModule configured = LoadAsData(kConfigured);
  ASSERT_TRUE(configured) << "error " << GetLastError();
  UniqueModule reference = LoadAsData(kReference);
  ASSERT_TRUE(reference) << "error " << GetLastError();
  int present = 0;
  // Every id from the first the launcher reads to the last, the slots between its entries too.
  for (UINT id = config_id::kFirst; id <= config_id::kLast; ++id) {
    std::string expected = LoadText(reference.get(), id);
    EXPECT_EQ(LoadText(configured.get(), id), expected) << "string " << id;
    present += expected != "<absent>" ? 1 : 0;
  }
  // Guards against comparing two modules that both read as empty.
  EXPECT_GT(present, 40);
}

struct Outcome {
  DWORD exitCode = 0;
  std::vector<WatchedWindow> windows;
};

Outcome RunToEnd(const wchar_t* name) {
  LaunchOptions options;
  options.program = PathBesideThisProgram(name);
  WatchedProcess process;
  EXPECT_TRUE(process.Start(options)) << "cannot start: error " << GetLastError();
  Outcome outcome;
  outcome.exitCode = process.RunToEnd(kTimeoutMs);
  EXPECT_FALSE(process.timedOut());
  outcome.windows = process.windows();
  return outcome;
}

// Both run one after the other: they share the main class, so the
// single-instance mutex would turn a second running copy away.
TEST(ConfiguredTamoLauncher, ShowsTheSameErrorAndExitCodeAsTheReferenceLauncher) {
  for (const wchar_t* name : {kReference, kConfigured}) {
    SCOPED_TRACE(ToUtf8(name));
    Outcome outcome = RunToEnd(name);
    ASSERT_EQ(outcome.windows.size(), 1u);
    EXPECT_EQ(outcome.windows[0].className, "#32770");
    EXPECT_EQ(outcome.windows[0].caption, "Error");
    EXPECT_EQ(outcome.windows[0].text, kNoJavaText);
    EXPECT_EQ(outcome.windows[0].details, kNoJavaSearchReport);
    EXPECT_EQ(outcome.exitCode, kNoJavaExitCode);
  }
}

}  // namespace
