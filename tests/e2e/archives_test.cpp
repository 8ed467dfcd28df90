// Embedded archives as a person meets them: the files a launcher writes (or
// leaves alone), what it says about a damaged resource, and the clean-up
// copy that deletes the files once the launcher has ended. Launchers and
// their archives: archives.cmake.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "archive_launchers.h"
#include "base/unique_handle.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

// Every launcher of this build ends at the Java step with kFailureExitCode
// and one message; anything shown before it comes from the archives.
constexpr wchar_t kCleanupSwitch[] = L"-vtremovetemporaryjarfiles";

struct Embedded {
  std::string name;
  FILETIME time;
  std::string data;
};

// What a launcher of archives.cmake was built from, by the name of its file.
const ArchiveLauncher& Configured(const std::wstring& launcher) {
  std::wstring file = launcher.substr(launcher.find_last_of(L"\\/") + 1);
  for (const ArchiveLauncher& configured : kArchiveLaunchers) {
    if (file == configured.file) return configured;
  }
  ADD_FAILURE() << ToUtf8(file) << " is not configured by archives.cmake";
  static const ArchiveLauncher kNone{L"", "", "", {}};
  return kNone;
}

// The archives a launcher carries: the files the builder was given, with
// their contents and last-write times, read from where the build wrote them
// (not from the launcher's resource, so that a fault in reading it shows).
std::vector<Embedded> EmbeddedArchives(const std::wstring& launcher) {
  std::string fixtures = kArchiveFixtures;
  std::replace(fixtures.begin(), fixtures.end(), '/', '\\');
  std::vector<Embedded> archives;
  for (const char* name : Configured(launcher).archives) {
    // Some names make paths longer than MAX_PATH.
    std::wstring path = FromUtf8("\\\\?\\Z:" + fixtures + "\\" + name);
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    Embedded archive{name, {}, std::string(file ? GetFileSize(file.get(), nullptr) : 0, '\0')};
    DWORD read = 0;
    bool ok = file && GetFileTime(file.get(), nullptr, nullptr, &archive.time) &&
              ReadFile(file.get(), archive.data.data(), static_cast<DWORD>(archive.data.size()), &read, nullptr) &&
              read == archive.data.size();
    EXPECT_TRUE(ok) << ToUtf8(path) << ": error " << GetLastError();
    if (ok) archives.push_back(archive);
  }
  return archives;
}

// The main class as a launcher stores it, which names its subdirectory.
std::string StoredMainClass(const char* mainClass) {
  for (const ArchiveLauncher& configured : kArchiveLaunchers) {
    if (std::string(mainClass) == configured.mainClass) return configured.storedMainClass;
  }
  ADD_FAILURE() << mainClass << " is not configured by archives.cmake";
  return {};
}

std::string TemporaryDirectory() {
  char path[MAX_PATH + 1];
  GetTempPathA(sizeof path, path);
  return path;
}

// Where the temporary-directory mode puts the archives of a main class.
std::string TemporaryExtractionDirectory(const char* mainClass) {
  return TemporaryDirectory() + StoredMainClass(mainClass);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  std::string data(GetFileSize(file.get(), nullptr), '\0');
  DWORD read = 0;
  if (!data.empty() && !ReadFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr)) {
    return std::nullopt;
  }
  data.resize(read);
  return data;
}

std::optional<FILETIME> LastWriteTime(const std::string& path) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  FILETIME time;
  if (!file || !GetFileTime(file.get(), nullptr, nullptr, &time)) return std::nullopt;
  return time;
}

// Replaces a file's contents and gives it the time.
void WriteFileWithTime(const std::string& path, const std::string& data, FILETIME time) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file) << path << ": error " << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
  ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
}

// Removes a directory and the files in it (no subdirectories).
void RemoveFlatDirectory(const std::string& directory) {
  WIN32_FIND_DATAA found;
  UniqueFind search(FindFirstFileA((directory + "\\*").c_str(), &found));
  if (search) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileA((directory + "\\" + found.cFileName).c_str());
      }
    } while (FindNextFileA(search.get(), &found));
  }
  search.reset();
  RemoveDirectoryA(directory.c_str());
}

bool SameTime(FILETIME a, FILETIME b) { return CompareFileTime(&a, &b) == 0; }

// Each archive in directory has its embedded contents and last-write time.
void ExpectExtracted(const std::string& directory, const std::vector<Embedded>& archives) {
  ASSERT_FALSE(archives.empty());
  for (const Embedded& archive : archives) {
    std::string path = directory + "\\" + archive.name;
    SCOPED_TRACE(path);
    EXPECT_EQ(ReadWholeFile(path), archive.data);
    std::optional<FILETIME> time = LastWriteTime(path);
    ASSERT_TRUE(time);
    EXPECT_TRUE(SameTime(*time, archive.time));
  }
}

std::wstring Beside(const wchar_t* name) { return PathBesideThisProgram(name); }

void ExpectOnlyTheJavaStep(const Outcome& outcome) {
  EXPECT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
}

// The clean-up mode for a launcher's process id: shows nothing, ends with 0.
void RunCleanup(const std::wstring& launcher, DWORD processId, const std::wstring& currentDirectory = {}) {
  LaunchOptions options = Launcher(launcher, {kCleanupSwitch, std::to_wstring(processId)});
  options.currentDirectory = currentDirectory;
  Outcome outcome = RunLauncher(options);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_TRUE(outcome.windows.empty());
}

class TemporaryMode : public ::testing::Test {
 protected:
  void SetUp() override {
    archives_ = EmbeddedArchives(launcher_);
    ASSERT_EQ(archives_.size(), 2u);
    RemoveFlatDirectory(directory_);
  }
  void TearDown() override { RemoveFlatDirectory(directory_); }

  std::string PathOf(std::size_t archive) const { return directory_ + "\\" + archives_[archive].name; }

  const std::wstring launcher_ = Beside(L"archives_temp.exe");
  const std::string directory_ = TemporaryExtractionDirectory("vantrel.test.ArchivesTemp");
  std::vector<Embedded> archives_;
};

TEST_F(TemporaryMode, WritesTheArchivesWithTheirTimesIntoTheNamedSubdirectory) {
  ExpectOnlyTheJavaStep(RunLauncher(Launcher(launcher_)));
  ExpectExtracted(directory_, archives_);
}

// Whether a file was rewritten shows in its contents: a file with the right
// size and time but other contents is up to date for the launcher.
TEST_F(TemporaryMode, RewritesOnlyArchivesWhoseSizeOrTimeChanged) {
  ExpectOnlyTheJavaStep(RunLauncher(Launcher(launcher_)));
  for (std::size_t i = 0; i < 2; ++i) {
    WriteFileWithTime(PathOf(i), std::string(archives_[i].data.size(), '#'), archives_[i].time);
  }

  ExpectOnlyTheJavaStep(RunLauncher(Launcher(launcher_)));
  EXPECT_EQ(ReadWholeFile(PathOf(0)), std::string(archives_[0].data.size(), '#'));
  EXPECT_EQ(ReadWholeFile(PathOf(1)), std::string(archives_[1].data.size(), '#'));

  // A newer time: rewritten, with the embedded time again.
  FILETIME touched = archives_[0].time;
  touched.dwLowDateTime += 10000000;
  WriteFileWithTime(PathOf(0), std::string(archives_[0].data.size(), '#'), touched);
  ExpectOnlyTheJavaStep(RunLauncher(Launcher(launcher_)));
  ExpectExtracted(directory_, {archives_[0]});
  EXPECT_EQ(ReadWholeFile(PathOf(1)), std::string(archives_[1].data.size(), '#'));

  // Another size with the same time: rewritten too.
  WriteFileWithTime(PathOf(1), "#", archives_[1].time);
  ExpectOnlyTheJavaStep(RunLauncher(Launcher(launcher_)));
  ExpectExtracted(directory_, archives_);
}

TEST_F(TemporaryMode, InstallAndUninstallSwitchesExtractNothing) {
  for (const wchar_t* serviceSwitch : {L"-install", L"-uninstall"}) {
    ExpectOnlyTheJavaStep(RunLauncher(Launcher(launcher_, {serviceSwitch})));
    EXPECT_FALSE(Exists(directory_)) << ToUtf8(serviceSwitch);
  }
  // Any other first argument extracts.
  ExpectOnlyTheJavaStep(RunLauncher(Launcher(launcher_, {L"-INSTALL"})));
  ExpectExtracted(directory_, archives_);
}

// As when a second launcher starts while the first still holds its archives.
TEST_F(TemporaryMode, ArchiveHeldOpenByAnotherProcessIsLeftAloneWithoutAMessage) {
  CreateDirectoryA(directory_.c_str(), nullptr);
  UniqueFile held(CreateFileA(PathOf(0).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(held);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(held.get(), "held", 4, &written, nullptr));

  ExpectOnlyTheJavaStep(RunLauncher(Launcher(launcher_)));
  held.reset();
  EXPECT_EQ(ReadWholeFile(PathOf(0)), "held");
  ExpectExtracted(directory_, {archives_[1]});
  // The archive itself went beside it, into a folder of its own.
  WIN32_FIND_DATAA found;
  UniqueFind search(FindFirstFileA((directory_ + "\\*").c_str(), &found));
  std::vector<std::string> folders;
  do {
    std::string name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && name != "." && name != "..") folders.push_back(name);
  } while (search && FindNextFileA(search.get(), &found));
  search.reset();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].size(), 16u);
  ExpectExtracted(directory_ + "\\" + folders[0], {archives_[0]});
  RemoveFlatDirectory(directory_ + "\\" + folders[0]);
}

// An older copy is there and the new one cannot be written (a directory in
// the way of its partial name stands for a full disk or a quota): the
// message says so, and the old copy is not used.
TEST_F(TemporaryMode, OlderCopyThatCannotBeReplacedIsReported) {
  CreateDirectoryA(directory_.c_str(), nullptr);
  WriteFileWithTime(PathOf(0), "an older copy of a.jar", archives_[0].time);
  const std::string partial = PathOf(0) + ".vtpart";
  ASSERT_TRUE(CreateDirectoryA(partial.c_str(), nullptr));

  Outcome outcome = RunLauncher(Launcher(launcher_));
  RemoveDirectoryA(partial.c_str());
  ASSERT_EQ(outcome.windows.size(), 2u) << outcome.windows[0].text;
  EXPECT_EQ(outcome.windows[0].text,
            "Cannot write the embedded archive " + PathOf(0) + "\n\nReason: " + SystemText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  EXPECT_EQ(ReadWholeFile(PathOf(0)), "an older copy of a.jar");
}

TEST_F(TemporaryMode, CleanupForALauncherThatHasEndedDeletesFilesAndDirectory) {
  Outcome launcher = RunLauncher(Launcher(launcher_));
  ExpectExtracted(directory_, archives_);
  RunCleanup(launcher_, launcher.processId);
  EXPECT_FALSE(Exists(PathOf(0)));
  EXPECT_FALSE(Exists(PathOf(1)));
  EXPECT_FALSE(Exists(directory_));
}

TEST_F(TemporaryMode, CleanupWaitsUntilTheLauncherHasEnded) {
  WatchedProcess launcher;
  ASSERT_TRUE(launcher.Start(Launcher(launcher_)));
  std::optional<WatchedWindow> javaStep = launcher.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(javaStep);

  WatchedProcess cleanup;
  ASSERT_TRUE(cleanup.Start(Launcher(launcher_, {kCleanupSwitch, std::to_wstring(launcher.processId())})));
  // A clean-up for a launcher that is not running (id 0), started after
  // this one, deletes at once (nothing here: its directory is another
  // launcher's) and ends. By then this one, had it not waited, would have
  // deleted too.
  const std::wstring other = Beside(L"archives_long_name.exe");
  const std::string otherDirectory = TemporaryExtractionDirectory("vantrel.test.ArchivesLongName");
  RemoveFlatDirectory(otherDirectory);
  WatchedProcess unwaited;
  ASSERT_TRUE(unwaited.Start(Launcher(other, {kCleanupSwitch, L"0"})));
  EXPECT_EQ(unwaited.WaitForExit(kTimeoutMs), std::optional<DWORD>(0));
  EXPECT_EQ(cleanup.WaitForExit(0), std::nullopt) << "the clean-up did not wait for the launcher";
  ExpectExtracted(directory_, archives_);

  launcher.Close(*javaStep, CloseAction::kOk);
  EXPECT_EQ(launcher.WaitForExit(kTimeoutMs), kFailureExitCode);
  EXPECT_EQ(cleanup.WaitForExit(kTimeoutMs), 0u);
  EXPECT_TRUE(cleanup.windows().empty());
  EXPECT_FALSE(Exists(directory_));
}

// Modes 0 and 1 name paths relative to the executable's directory, for the
// launcher and for its clean-up copy, whatever directory they start in.
TEST(ExecutableDirectoryModes, ExtractBesideTheExecutableAndCleanUpThere) {
  struct Case {
    const wchar_t* launcher;
    const char* subdirectory;  // empty: the executable's directory itself
  };
  const std::string storedMainClass = StoredMainClass("vantrel.test.ArchivesSubdirectory");
  const Case cases[] = {
      {L"archives_here.exe", ""},
      {L"archives_subdirectory.exe", storedMainClass.c_str()},
  };
  const std::string base = TemporaryDirectory() + "vantrel-archives-" + std::to_string(GetCurrentProcessId());
  const std::string elsewhere = base + "\\elsewhere";
  CreateDirectoryA(base.c_str(), nullptr);
  CreateDirectoryA(elsewhere.c_str(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.launcher));
    std::vector<Embedded> archives = EmbeddedArchives(Beside(c.launcher));
    const std::string application = base + "\\application";
    const std::string copy = application + "\\Tamo.exe";
    CreateDirectoryA(application.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(Beside(c.launcher).c_str(), FromUtf8(copy).c_str(), FALSE));
    std::string directory = *c.subdirectory ? application + "\\" + c.subdirectory : application;

    LaunchOptions options = Launcher(FromUtf8(copy));
    options.currentDirectory = FromUtf8(elsewhere);
    Outcome outcome = RunLauncher(options);
    ExpectOnlyTheJavaStep(outcome);
    ExpectExtracted(directory, archives);
    EXPECT_FALSE(Exists(elsewhere + "\\a.jar"));

    RunCleanup(FromUtf8(copy), outcome.processId, FromUtf8(elsewhere));
    for (const Embedded& archive : archives) EXPECT_FALSE(Exists(directory + "\\" + archive.name));
    EXPECT_TRUE(Exists(copy));
    EXPECT_EQ(Exists(directory), *c.subdirectory == '\0');

    RemoveFlatDirectory(directory);
    RemoveFlatDirectory(application);
  }
  RemoveDirectoryA(elsewhere.c_str());
  RemoveDirectoryA(base.c_str());
}

// A resource that no builder writes is refused whole before anything is
// written: not the entry before the damage, not a file outside the
// directory. The clean-up copy deletes nothing for it either.
TEST(DamagedResource, IsRefusedWithAMessageAndNothingIsWrittenOrDeleted) {
  struct Case {
    const wchar_t* launcher;
    const char* problem;
  };
  const Case cases[] = {
      {L"archives_bad_name.exe", "an archive name is not a plain file name: ..\\x.jar"},
      {L"archives_overlong_size.exe", "an archive runs past the end of the resource"},
  };
  const std::string directory = TemporaryExtractionDirectory("vantrel.test.ArchivesDamaged");
  const std::string outside = TemporaryDirectory() + "x.jar";
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.launcher));
    RemoveFlatDirectory(directory);
    DeleteFileA(outside.c_str());

    Outcome outcome = RunLauncher(Launcher(Beside(c.launcher)));
    ASSERT_EQ(outcome.windows.size(), 2u);
    EXPECT_EQ(outcome.windows[0].caption, "Error");
    EXPECT_EQ(outcome.windows[0].text, std::string("The application archives embedded in this program are damaged (") +
                                           c.problem + "). The application starts without them.");
    EXPECT_EQ(outcome.exitCode, kFailureExitCode);
    EXPECT_FALSE(Exists(directory));
    EXPECT_FALSE(Exists(outside));

    WriteFileWithTime(outside, "not the launcher's", FILETIME{1, 1});
    RunCleanup(Beside(c.launcher), outcome.processId);
    EXPECT_TRUE(Exists(outside));
    DeleteFileA(outside.c_str());
  }
}

// Refused whole with the file-access message, never cut into another path;
// nothing is written, not even the short-named archive before it.
TEST(LongPath, IsRefusedWithTheFileAccessMessage) {
  const std::wstring launcher = Beside(L"archives_long_name.exe");
  std::vector<Embedded> archives = EmbeddedArchives(launcher);
  ASSERT_EQ(archives.size(), 2u);
  const std::string directory = TemporaryExtractionDirectory("vantrel.test.ArchivesLongName");
  const std::string longPath = directory + "\\" + archives[1].name;
  ASSERT_GT(longPath.size(), 259u);
  RemoveFlatDirectory(directory);

  Outcome outcome = RunLauncher(Launcher(launcher));
  ASSERT_EQ(outcome.windows.size(), 2u);
  EXPECT_EQ(outcome.windows[0].text, "Error en acceso a fichero/directorio: " + longPath + "\n\nReason: " +
                                         SystemText(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  EXPECT_FALSE(Exists(directory));
}

}  // namespace
