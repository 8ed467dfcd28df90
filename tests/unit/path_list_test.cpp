#include "base/path_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Extended(std::string path, const char* runtime, std::size_t limit = kMaxEnvironmentValue,
                     bool utf8 = false) {
  AppendRuntimeDirectories(path, runtime, utf8, limit);
  return path;
}

TEST(AppendRuntimeDirectories, AppendsEveryParentDeepestFirst) {
  EXPECT_EQ(Extended("", "C:\\j\\bin\\jvm.dll"), "C:\\j\\bin;C:\\j;C:;");
  EXPECT_EQ(Extended("", "C:\\j\\bin\\client\\jvm.dll"), "C:\\j\\bin\\client;C:\\j\\bin;C:\\j;C:;");
  EXPECT_EQ(Extended("C:\\Windows", "C:\\j\\jvm.dll"), "C:\\Windows;C:\\j;C:;");
  EXPECT_EQ(Extended("C:\\Windows;", "C:\\j\\jvm.dll"), "C:\\Windows;C:\\j;C:;");
  // A value ending in a backslash first appends itself without it.
  EXPECT_EQ(Extended("", "C:\\j\\"), "C:\\j;C:;");
  // Index 0 is never a cut point.
  EXPECT_EQ(Extended("", "\\jvm.dll"), "");
  EXPECT_EQ(Extended("", "jvm.dll"), "");
}

// PATH and the runtime directories together may not exceed what an
// environment variable holds: from the first directory that does not fit on,
// directories are left out whole, never cut.
TEST(AppendRuntimeDirectories, NeverExceedsTheLimit) {
  std::string full(kMaxEnvironmentValue - 10, 'p');
  std::string result = Extended(full, "C:\\j\\bin\\jvm.dll");
  EXPECT_EQ(result.size(), kMaxEnvironmentValue);
  EXPECT_TRUE(result == full + ";C:\\j\\bin;") << result.substr(full.size());

  std::string brim(kMaxEnvironmentValue, 'p');
  EXPECT_TRUE(Extended(brim, "C:\\j\\bin\\jvm.dll") == brim);

  EXPECT_EQ(Extended("abc", "C:\\long\\jvm.dll", 10), "abc;");
}

// In UTF-8 the limit counts UTF-16 units, as the system does: a PATH of
// 20,000 Chinese characters (60,000 bytes) has room for the runtime, and one
// near the limit in units takes only what fits, whole.
TEST(AppendRuntimeDirectories, CountsUtf16UnitsInUtf8) {
  std::string chinese;
  for (int i = 0; i < 20000; ++i) chinese += "\xE4\xB8\xAD";
  EXPECT_TRUE(Extended(chinese, "C:\\j\\bin\\jvm.dll", kMaxEnvironmentValue, true) == chinese + ";C:\\j\\bin;C:\\j;C:;");

  // 32,750 units, 32,751 with the ';', 32,760 with the first directory and
  // its ';' (U+0416 takes two bytes but one unit); the second would make 32,765.
  std::string near = chinese + std::string(32750 - 20000, 'p');
  EXPECT_TRUE(Extended(near, "C:\\\xD0\x96\\bin\\jvm.dll", 32762, true) == near + ";C:\\\xD0\x96\\bin;");
  // Counted in bytes, the same text is far over the limit and stays as it is.
  EXPECT_TRUE(Extended(chinese, "C:\\j\\bin\\jvm.dll", kMaxEnvironmentValue, false) == chinese);
}

std::string Directory(std::string path) {
  CutToDirectory(path.data());
  return path.c_str();
}

// The directory of an executable must name the same place whatever the
// current directory of its drive is.
TEST(CutToDirectory, KeepsTheRootOfADrive) {
  EXPECT_EQ(Directory("C:\\app\\tamo.exe"), "C:\\app");
  EXPECT_EQ(Directory("C:\\a\\b\\tamo.exe"), "C:\\a\\b");
  EXPECT_EQ(Directory("E:\\tamo.exe"), "E:\\");
  EXPECT_EQ(Directory("e:\\"), "e:\\");
  EXPECT_EQ(Directory("\\\\server\\share\\tamo.exe"), "\\\\server\\share");
  EXPECT_EQ(Directory("\\\\server\\share\\app\\tamo.exe"), "\\\\server\\share\\app");
  EXPECT_EQ(Directory("tamo.exe"), "tamo.exe");
}

}  // namespace
