// The two file tests used when class paths and runtimes are looked up.

#include <gtest/gtest.h>

#include <string>

#include "base/file_tests.h"
#include "base/unique_handle.h"

namespace {

class FileTests : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    directory_ = std::string(base) + "vantrel-files-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(directory_.c_str(), nullptr);
    file_ = directory_ + "\\a.jar";
    UniqueFile created(CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(created);
  }
  void TearDown() override {
    DeleteFileA(file_.c_str());
    RemoveDirectoryA(directory_.c_str());
  }

  std::string directory_;
  std::string file_;
};

TEST_F(FileTests, PathKind) {
  EXPECT_EQ(GetPathKind(directory_.c_str()), PathKind::kDirectory);
  EXPECT_EQ(GetPathKind(file_.c_str()), PathKind::kFile);
  EXPECT_EQ(GetPathKind((directory_ + "\\missing").c_str()), PathKind::kMissing);
  // A reference to expand later is not examined.
  EXPECT_EQ(GetPathKind("%JAVA_HOME%\\lib"), PathKind::kFile);
  EXPECT_EQ(GetPathKind((directory_ + "\\%X%").c_str()), PathKind::kFile);
}

TEST_F(FileTests, MissingMeansCannotBeOpenedForReading) {
  EXPECT_FALSE(IsFileMissing(file_.c_str()));
  EXPECT_TRUE(IsFileMissing((directory_ + "\\missing.dll").c_str()));
  EXPECT_TRUE(IsFileMissing(directory_.c_str()));
  // Held open without sharing: cannot be read, so it counts as missing.
  UniqueFile locked(CreateFileA(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(locked);
  EXPECT_TRUE(IsFileMissing(file_.c_str()));
}

}  // namespace
