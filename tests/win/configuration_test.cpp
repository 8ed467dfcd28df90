// Loading the configuration from this test program's own string table
// (configuration_test.rc), with and without an INI file.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/configuration.h"
#include "ui/messages.h"

namespace {

// The process id in the name keeps concurrent runs of the test program apart. CreateDirectoryA
// fails when the directory already exists, and that failure is ignored, so each call returns the
// same usable directory.
std::string TemporaryDirectory() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  std::string directory = std::string(base) + "vantrel-config-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(directory.c_str(), nullptr);
  return directory;
}

// Every test starts from a cleared launcherConfig and messageTarget, with the per-process
// temporary directory as the current directory and no vantrel.ini in it. LoadConfiguration
// therefore sees only the string table and whatever INI file the test writes.
class Configuration : public ::testing::Test {
 protected:
  void SetUp() override {
    launcherConfig = LauncherConfig{};
    messageTarget = MessageTarget{};
    directory_ = TemporaryDirectory();
    ASSERT_TRUE(SetCurrentDirectoryA(directory_.c_str()));
    // This deletes a file left by an earlier case or run, so the "no file" cases really have none.
    // A relative name is enough because the current directory was set just above.
    DeleteFileA("vantrel.ini");
  }
  // Only the INI file is removed; the temporary directory itself stays for the next test.
  void TearDown() override { DeleteFileA((directory_ + "\\vantrel.ini").c_str()); }

  // Loads the configuration with an INI file of this content in the current
  // directory (none when content is null).
  void LoadWithIni(const char* content) {
    // With null content no file is written, so every value comes from the string table alone.
    if (content != nullptr) {
      std::FILE* file = std::fopen("vantrel.ini", "w");
      // A failed ASSERT here returns from this helper only, skipping LoadConfiguration; the test
      // goes on and fails at its later checks.
      ASSERT_NE(file, nullptr);
      std::fputs(content, file);
      std::fclose(file);
    }
    LoadConfiguration();
  }

  std::string directory_;
};

TEST_F(Configuration, ConfigStringsLoadWholeAndNullReadsEmpty) {
  std::string longEntry = LoadConfigString(nullptr, 5000);
  ASSERT_EQ(longEntry.size(), 3000u);
  // Each character must follow the repeating digit pattern, for example index 13 must be '3'. This
  // shows the 3000-character entry arrives whole and uncut.
  for (std::size_t i = 0; i < longEntry.size(); ++i) ASSERT_EQ(longEntry[i], '0' + static_cast<char>(i % 10));
  EXPECT_EQ(LoadConfigString(nullptr, 5001), "");
  EXPECT_EQ(LoadConfigString(nullptr, 5002), "<NULL>");
  EXPECT_EQ(LoadConfigString(nullptr, 4999), "");
}

TEST_F(Configuration, LoadsEveryKindOfValue) {
  LoadWithIni(nullptr);
  EXPECT_EQ(launcherConfig.mainClass, "com/tamo/ui/TamoLauncher");
  EXPECT_EQ(launcherConfig.mainClassScrambled.size(), 48u);
  EXPECT_EQ(launcherConfig.classPath, "Tamo.jar;lib");
  EXPECT_EQ(launcherConfig.jvmSearchOrder, "01234");
  EXPECT_EQ(launcherConfig.serviceName, "");
  EXPECT_EQ(launcherConfig.jniVersionText, "0x00010006");
  EXPECT_EQ(launcherConfig.jniVersion, 0x00010006);
  EXPECT_EQ(launcherConfig.extractionMode, 2);
  EXPECT_EQ(launcherConfig.stdOutMode, 2);
  EXPECT_EQ(launcherConfig.stdErrMode, 2);
  EXPECT_FALSE(launcherConfig.changeDirectoryEarly);
  EXPECT_FALSE(launcherConfig.serviceOnly);
  // The flag entry left out of this table reads as set.
  EXPECT_TRUE(launcherConfig.allowMultipleInstances);
  EXPECT_EQ(launcherConfig.onSecondStart, 1);
  EXPECT_EQ(launcherConfig.msgAlreadyRunning, "Tamo ya est\xE1 activo.");
  EXPECT_EQ(launcherConfig.msgServiceOnly, "El programa s\xF3lo puede correr como un servicio.");
  EXPECT_EQ(launcherConfig.stdOutFile, "stdout.log");
}

// A missing INI file, a missing key and an empty value change nothing;
// "ShowConsole" comes last and overrides the file modes.
TEST_F(Configuration, IniFileOverridesSixValues) {
  // Each row gives the INI text and the six values expected after loading it.
  struct Case {
    const char* name;
    const char* ini;  // null: no file
    const char* jvmOptions;
    const char* appOptions;
    const char* stdOutFile;
    int stdOutMode, stdErrMode;
    bool showConsole;
  };
  const Case cases[] = {
      {"no file", nullptr, "-Dconfigured=1", "configured-app", "stdout.log", 2, 2, false},
      {"only ShowConsole=1", "[Application Configuration]\nShowConsole=1\n", "-Dconfigured=1", "configured-app",
       "stdout.log", 0, 0, true},
      {"ShowConsole=0", "[Application Configuration]\nShowConsole=0\n", "-Dconfigured=1", "configured-app",
       "stdout.log", 2, 2, false},
      {"ShowConsole=yes is not 1", "[Application Configuration]\nShowConsole=yes\n", "-Dconfigured=1",
       "configured-app", "stdout.log", 2, 2, false},
      {"empty values", "[Application Configuration]\nJvmOptions=\nAppOptions=\n", "-Dconfigured=1", "configured-app",
       "stdout.log", 2, 2, false},
      {"other section", "[Other]\nJvmOptions=-Xmx1g\n", "-Dconfigured=1", "configured-app", "stdout.log", 2, 2,
       false},
      {"replacements", "[Application Configuration]\nJvmOptions=-Xmx1g\nAppOptions=a b\nStdOutFile=out.txt\n",
       "-Xmx1g", "a b", "out.txt", 1, 2, false},
      {"console over files",
       "[Application Configuration]\nStdOutFile=out.txt\nStdErrFile=err.txt\nShowConsole=1\n", "-Dconfigured=1",
       "configured-app", "out.txt", 0, 0, true},
  };
  // All cases share one test body, so the loop calls SetUp and TearDown itself. SetUp resets
  // launcherConfig and deletes the INI file, so each case starts from the string-table values; in
  // the "replacements" row, StdOutFile alone turns stdOutMode from 2 to 1 while stdErrMode stays
  // 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    LoadWithIni(c.ini);
    EXPECT_EQ(launcherConfig.jvmOptions, c.jvmOptions);
    EXPECT_EQ(launcherConfig.appOptions, c.appOptions);
    EXPECT_EQ(launcherConfig.stdOutFile, c.stdOutFile);
    EXPECT_EQ(launcherConfig.stdOutMode, c.stdOutMode);
    EXPECT_EQ(launcherConfig.stdErrMode, c.stdErrMode);
    EXPECT_EQ(launcherConfig.showConsole, c.showConsole);
    TearDown();
  }
}

// A 1500-character INI value comes back as its first 1023 characters.
TEST_F(Configuration, IniValuesAreCutAt1023Characters) {
  std::string ini = "[Application Configuration]\nStaticOptions=" + std::string(1500, 's') + "\n";
  LoadWithIni(ini.c_str());
  EXPECT_EQ(launcherConfig.staticOptions, std::string(1023, 's'));
}

// With PATH removed, ExtendPath builds it from the runtime's directory and each parent, each
// followed by ';'. For example, "C:\j\bin\jvm.dll" gives "C:\j\bin;C:\j;C:;".
TEST_F(Configuration, ExtendPathWithPathUnset) {
  ASSERT_TRUE(SetEnvironmentVariableA("PATH", nullptr));
  launcherConfig.jvmPath = "C:\\j\\bin\\jvm.dll";
  ExtendPath();
  char path[256] = {};
  GetEnvironmentVariableA("PATH", path, sizeof path);
  EXPECT_STREQ(path, "C:\\j\\bin;C:\\j;C:;");
}

// A PATH near the system's limit keeps its whole text, and only the runtime
// directories that fit are added.
TEST_F(Configuration, ExtendPathNeverOverrunsTheLimit) {
  // 32740 characters plus ";C:\j\bin\client;" (17) and "C:\j\bin;" (9) make 32766, one below the
  // 32767-character variable limit. Adding "C:\j;" would make 32771, so it and "C:;" are left out.
  std::string path(32740, 'p');
  ASSERT_TRUE(SetEnvironmentVariableA("PATH", path.c_str()));
  launcherConfig.jvmPath = "C:\\j\\bin\\client\\jvm.dll";
  ExtendPath();
  std::string extended(40000, '\0');
  // The buffer is larger than any environment variable, so the returned count is the text length
  // without the terminator.
  extended.resize(GetEnvironmentVariableA("PATH", extended.data(), static_cast<DWORD>(extended.size())));
  EXPECT_EQ(extended.size(), 32766u);
  EXPECT_TRUE(extended == path + ";C:\\j\\bin\\client;C:\\j\\bin;") << extended.substr(path.size());
}

// Loading extends PATH with the configured runtime's directories.
TEST_F(Configuration, LoadingExtendsPathForAConfiguredRuntime) {
  // The expected suffix is the same set of runtime directories that ExtendPathWithPathUnset shows,
  // so loading alone must call ExtendPath with the runtime from the string table.
  ASSERT_TRUE(SetEnvironmentVariableA("PATH", "C:\\windows"));
  LoadWithIni(nullptr);
  char path[256] = {};
  GetEnvironmentVariableA("PATH", path, sizeof path);
  EXPECT_STREQ(path, "C:\\windows;C:\\j\\bin;C:\\j;C:;");
}

}  // namespace
