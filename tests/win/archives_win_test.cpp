// ExtractArchives in process, with the two archives of archives_win_test.rc:
// the class path it leaves and its reports, which no Java runtime shows yet.

#include <gtest/gtest.h>

#include <string>

#include "archives/archives.h"
#include "base/unique_handle.h"
#include "config/configuration.h"
#include "tests/win/captured_streams.h"
#include "ui/messages.h"

namespace {

constexpr FILETIME kArchiveTime = {0x4AC40080, 0x01D5C119};
constexpr char kStoredMainClass[] = "0A1B2C3D4E5F60718293A4B5C6D7E8F9";

std::string TemporaryPath() {
  char path[MAX_PATH + 1];
  GetTempPathA(sizeof path, path);
  return path;
}

std::string ReadWholeFile(const std::string& path) {
  std::string data;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
    std::fclose(file);
  }
  return data;
}

bool HasArchiveTime(const std::string& path) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  FILETIME time;
  return file && GetFileTime(file.get(), nullptr, nullptr, &time) && CompareFileTime(&time, &kArchiveTime) == 0;
}

bool WriteFileWithTime(const std::string& path, const std::string& data, FILETIME time) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
         SetFileTime(file.get(), nullptr, nullptr, &time);
}

void RemoveArchives(const std::string& directory) {
  DeleteFileA((directory + "\\a.jar").c_str());
  DeleteFileA((directory + "\\b.zip").c_str());
  RemoveDirectoryA(directory.c_str());
}

class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    launcherConfig = LauncherConfig{};
    messageTarget = MessageTarget{};
    launcherConfig.mainClassScrambled = kStoredMainClass;
    launcherConfig.classPath = "Tamo.jar;lib";
    launcherConfig.msgFileAccess = "Error en acceso a fichero/directorio: %s";
    launcherConfig.msgArchiveNotWritten = "Cannot write the embedded archive %s";
    launcherConfig.extractionMode = 2;
    // The current directory for modes 0 and 1.
    workDirectory_ = TemporaryPath() + "vantrel-extraction-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(workDirectory_.c_str(), nullptr);
    ASSERT_TRUE(SetCurrentDirectoryA(workDirectory_.c_str()));
    RemoveArchives(temporaryDirectory_);
  }
  void TearDown() override {
    ReleaseExtractedArchives();
    RemoveArchives(temporaryDirectory_);
    RemoveArchives(workDirectory_ + "\\" + kStoredMainClass);
    DeleteFileA((workDirectory_ + "\\a.jar").c_str());
    DeleteFileA((workDirectory_ + "\\b.zip").c_str());
    SetCurrentDirectoryA(TemporaryPath().c_str());
    RemoveDirectoryA(workDirectory_.c_str());
  }

  const std::string temporaryDirectory_ = TemporaryPath() + kStoredMainClass;
  std::string workDirectory_;
};

TEST_F(Extraction, TemporaryModeAddsTheFullPathsToTheClassPath) {
  CapturedStreams streams;
  ExtractArchives();
  EXPECT_EQ(streams.TakeError(), "");
  EXPECT_EQ(ExtractedArchiveCount(), 2);
  const std::string a = temporaryDirectory_ + "\\a.jar";
  const std::string b = temporaryDirectory_ + "\\b.zip";
  EXPECT_EQ(launcherConfig.classPath, "Tamo.jar;lib;" + a + ";" + b);
  EXPECT_EQ(ReadWholeFile(a), "jar a\n");
  EXPECT_EQ(ReadWholeFile(b), "zip b, too\n");
  EXPECT_TRUE(HasArchiveTime(a));
  EXPECT_TRUE(HasArchiveTime(b));
}

// Modes 0 and 1 give paths relative to the current directory, which the
// start-up has made the executable's.
TEST_F(Extraction, ExecutableDirectoryModesAddRelativePaths) {
  struct Case {
    std::int32_t mode;
    const char* classPath;
    std::string expected;
  };
  const std::string sub = std::string(".\\") + kStoredMainClass;
  const Case cases[] = {
      {0, "Tamo.jar;lib", "Tamo.jar;lib;.\\a.jar;.\\b.zip"},
      {0, "lib;", "lib;.\\a.jar;.\\b.zip"},
      {0, "", ".\\a.jar;.\\b.zip"},
      {1, "Tamo.jar;lib", "Tamo.jar;lib;" + sub + "\\a.jar;" + sub + "\\b.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    launcherConfig.extractionMode = c.mode;
    launcherConfig.classPath = c.classPath;
    ExtractArchives();
    EXPECT_EQ(launcherConfig.classPath, c.expected);
    std::string directory = c.mode == 0 ? workDirectory_ : workDirectory_ + "\\" + kStoredMainClass;
    EXPECT_EQ(ReadWholeFile(directory + "\\a.jar"), "jar a\n");
    EXPECT_TRUE(HasArchiveTime(directory + "\\b.zip"));
  }
}

// A file where the directory should be: the directory cannot be made, so the
// first archive cannot be written. The extraction stops with its message and
// the class path stays as configured.
TEST_F(Extraction, ArchiveThatCannotBeWrittenStopsTheExtraction) {
  UniqueFile blocker(CreateFileA(temporaryDirectory_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(blocker);
  blocker.reset();

  CapturedStreams streams;
  ExtractArchives();
  std::string error = streams.TakeError();
  DeleteFileA(temporaryDirectory_.c_str());

  EXPECT_EQ(ExtractedArchiveCount(), 2);
  EXPECT_EQ(launcherConfig.classPath, "Tamo.jar;lib");
  EXPECT_EQ(error, "Cannot write the embedded archive " + temporaryDirectory_ + "\\a.jar\n\nReason: " +
                       SystemText(ERROR_PATH_NOT_FOUND) + "\n");
}

// An older copy of an archive is there and the new one cannot be written (a
// directory in the way of its partial name stands for a full disk or a
// quota): the old copy must not run, so the failure is reported and the
// class path stays as configured.
TEST_F(Extraction, OlderCopyThatCannotBeReplacedIsReportedNotUsed) {
  CreateDirectoryA(temporaryDirectory_.c_str(), nullptr);
  const std::string a = temporaryDirectory_ + "\\a.jar";
  ASSERT_TRUE(WriteFileWithTime(a, "old jar a\n", kArchiveTime));
  ASSERT_TRUE(CreateDirectoryA((a + ".vtpart").c_str(), nullptr));

  CapturedStreams streams;
  ExtractArchives();
  std::string error = streams.TakeError();
  RemoveDirectoryA((a + ".vtpart").c_str());

  EXPECT_EQ(launcherConfig.classPath, "Tamo.jar;lib");
  EXPECT_EQ(error, "Cannot write the embedded archive " + a + "\n\nReason: " + SystemText(ERROR_ACCESS_DENIED) + "\n");
  EXPECT_EQ(ReadWholeFile(a), "old jar a\n");
}

// The stored main class names a directory; one that is no plain name would
// lead outside the temporary directory and is refused.
TEST_F(Extraction, StoredMainClassThatIsNoPlainNameIsRefused) {
  launcherConfig.mainClassScrambled = "..\\escape";
  CapturedStreams streams;
  ExtractArchives();
  EXPECT_EQ(streams.TakeError(), "Error en acceso a fichero/directorio: " + TemporaryPath() + "..\\escape\n\nReason: " +
                                     SystemText(ERROR_INVALID_NAME) + "\n");
  EXPECT_EQ(launcherConfig.classPath, "Tamo.jar;lib");
}

}  // namespace
