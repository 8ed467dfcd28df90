// Where the launcher is started from, as a person meets it: a launcher at the
// root of a drive started from another folder of that drive (a shortcut's
// "Start in", a prompt). drive_root_test.sh maps the drive letter named in
// VANTREL_TEST_DRIVE to an empty folder for this program. (A start folder
// beyond the path limit is shown in process, tests/win: Wine refuses to
// start a program there, or fails inside when it inherits one.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/archive_case.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

Outcome RunFrom(const std::wstring& program, const std::wstring& currentDirectory,
                std::vector<std::wstring> arguments = {}) {
  LaunchOptions options = Launcher(program, std::move(arguments));
  options.currentDirectory = currentDirectory;
  return RunLauncher(std::move(options));
}

// The whole application at the drive's root: the launcher, its INI file, its
// runtime and class path by relative paths, and its archive extracted beside
// it. Started
// from a folder of the same drive that holds a file of the archive's name,
// which neither the launcher nor its clean-up copy may touch.
TEST(DriveRoot, LauncherFindsEverythingBesideItAndCleansUpOnlyThere) {
  const char* drive = std::getenv("VANTREL_TEST_DRIVE");
  if (drive == nullptr) GTEST_SKIP() << "no drive mapped (run through drive_root_test.sh)";
  const std::string root = std::string(drive) + "\\";
  const std::string elsewhere = root + "sub";
  const std::string decoy = elsewhere + "\\app.jar";
  WriteBytes(decoy, "not the application's");
  WriteBytes(root + "jre\\bin\\server\\jvm.dll", ReadBytes(TestRuntimePath()));
  WriteBytes(root + "tamo.ini", "[Application Configuration]\r\nJvmOptions=-Dfrom.ini=yes\r\n");
  // The main class comes from a folder on the class path, by a relative
  // entry; the archive carries something else.
  WriteBytes(root + "lib\\main.jar",
             ApplicationJar("cwd\nproperty from.ini\nproperty user.dir\nproperty vantrel.exe.path\nargs\n"));
  const std::string jar = StoredZip({{"readme.txt", "an archive of the application"}});
  const Settings settings = {{config_id::kJvmSearchOrder, "0"},
                             {config_id::kJvmPath, "jre\\bin\\server\\jvm.dll"},
                             {config_id::kJvmOptions, ""},
                             {config_id::kClassPath, "lib"},
                             {config_id::kIniFileName, "tamo.ini"},
                             {config_id::kExtractionMode, "0"},
                             {config_id::kAppOptions, ""},
                             {config_id::kStdOutMode, "1"},
                             {config_id::kStdErrMode, "1"},
                             {config_id::kStdOutFile, root + "out.log"},
                             {config_id::kStdErrFile, root + "err.log"}};
  // MakeLauncher joins the folder and the name with a backslash.
  const std::wstring launcher = MakeLauncher(drive, settings);
  ASSERT_EQ(ToUtf8(launcher), root + "tamo.exe");
  WriteArchiveResource(launcher, {{"app.jar", kArchiveTime, &jar}});

  Outcome outcome = RunFrom(launcher, FromUtf8(elsewhere), {L"a"});
  EXPECT_EQ(Texts(outcome), std::vector<std::string>{});
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(root + "out.log"), "cwd=" + root + "\r\nfrom.ini=yes\r\nuser.dir=" + root +
                                             "\r\nvantrel.exe.path=" + root + "tamo.exe\r\narg[0]=a\r\n");
  EXPECT_EQ(ReadBytes(root + "err.log"), "");
  EXPECT_TRUE(ReadBytes(root + "app.jar") == jar) << "the archive beside the launcher";
  EXPECT_EQ(ReadBytes(decoy), "not the application's");

  // The clean-up copy, for an id that is not running, started from there too.
  Outcome cleanup = RunFrom(launcher, FromUtf8(elsewhere), {L"-vtremovetemporaryjarfiles", L"0"});
  EXPECT_EQ(Texts(cleanup), std::vector<std::string>{});
  EXPECT_EQ(cleanup.exitCode, 0u);
  EXPECT_FALSE(Exists(root + "app.jar"));
  EXPECT_EQ(ReadBytes(decoy), "not the application's");
  EXPECT_TRUE(Exists(root + "tamo.exe"));
  EXPECT_TRUE(Exists(root));
}

}  // namespace
