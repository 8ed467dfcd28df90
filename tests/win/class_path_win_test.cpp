// BuildClassPathOption in process, on directory trees made for each test.
// Nothing calls it in the launcher yet; the VM will receive jvmOptions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "config/configuration.h"
#include "runtime/class_path.h"
#include "runtime/java_runtime.h"
#include "tests/win/captured_streams.h"
#include "ui/messages.h"

namespace {

// Removes a tree; \\?\ paths, so trees deeper than MAX_PATH go too.
void RemoveTree(const std::wstring& directory) {
  WIN32_FIND_DATAW found;
  UniqueFind search(FindFirstFileW((directory + L"\\*").c_str(), &found));
  if (search) {
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = directory + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search.get(), &found));
  }
  search.reset();
  RemoveDirectoryW(directory.c_str());
}

// Makes the files (and their directories) below the current directory; a
// path ending in '\' makes a directory only.
void MakeTree(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
      CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    }
    if (path.back() == '\\') continue;
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file) << path;
  }
}

// The entries of the class-path option, sorted, for checks that do not
// depend on the file system's listing order.
std::vector<std::string> SortedEntries(const std::string& options) {
  const std::string opening = "\"-Djava.class.path=";
  std::size_t start = options.find(opening);
  std::vector<std::string> entries;
  if (start == std::string::npos || options.back() != '"') return entries;
  std::string list = options.substr(start + opening.size(), options.size() - start - opening.size() - 1);
  for (std::size_t from = 0;;) {
    std::size_t end = list.find(';', from);
    entries.push_back(list.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

class ClassPathOption : public ::testing::Test {
 protected:
  void SetUp() override {
    launcherConfig = LauncherConfig{};
    messageTarget = MessageTarget{};
    wchar_t temporary[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temporary);
    root_ = std::wstring(L"\\\\?\\") + temporary + L"vantrel-class-path-" + std::to_wstring(GetCurrentProcessId());
    RemoveTree(root_);
    ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    ASSERT_TRUE(SetCurrentDirectoryW(root_.substr(4).c_str()));
  }
  void TearDown() override {
    wchar_t temporary[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temporary);
    SetCurrentDirectoryW(temporary);
    RemoveTree(root_);
  }

  // jvmOptions after a successful BuildClassPathOption.
  std::string Build(const char* jvmOptions, const char* classPath) {
    launcherConfig.jvmOptions = jvmOptions;
    launcherConfig.classPath = classPath;
    EXPECT_TRUE(BuildClassPathOption());
    return launcherConfig.jvmOptions;
  }

  std::string Root() const { return ToAnsi(root_.substr(4)); }
  static std::string ToAnsi(const std::wstring& text) {
    char buffer[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
    return buffer;
  }

  std::wstring root_;
};

TEST_F(ClassPathOption, ExampleGivesExactlyItsOptionText) {
  MakeTree({"lib\\a.jar", "lib\\b.txt", "lib\\ext\\c.ZIP"});
  EXPECT_EQ(Build("-Xmx256m", "Tamo.jar;lib"),
            "-Xmx256m \"-Djava.class.path=Tamo.jar;lib;lib\\a.jar;lib\\ext\\c.ZIP\"");
}

// Each subdirectory's archives come where the subdirectory is met in its
// parent's listing, before the parent's later names.
TEST_F(ClassPathOption, NestedDirectoriesAreExpandedDepthFirst) {
  MakeTree({"lib\\0.jar", "lib\\1\\1a.jar", "lib\\1\\2\\2a.jar", "lib\\1\\2\\3\\3a.jar", "lib\\1\\9.jar",
            "lib\\5.zip"});
  EXPECT_EQ(Build("", "lib"),
            " \"-Djava.class.path=lib;lib\\0.jar;lib\\1\\1a.jar;lib\\1\\2\\2a.jar;lib\\1\\2\\3\\3a.jar;"
            "lib\\1\\9.jar;lib\\5.zip\"");
}

TEST_F(ClassPathOption, ArchivesAreFoundByTheirLastFourCharactersInAnyCase) {
  MakeTree({"lib\\A.JAR", "lib\\b.Zip", "lib\\a.jar.bak", "lib\\a.jarx", "lib\\jar", "lib\\x.jar\\inner.jar",
            "lib\\empty.zip\\"});
  EXPECT_EQ(SortedEntries(Build("", "lib")),
            (std::vector<std::string>{"lib", "lib\\A.JAR", "lib\\b.Zip", "lib\\x.jar\\inner.jar"}));
}

TEST_F(ClassPathOption, EntriesKeepTheirSpelling) {
  MakeTree({"lib\\a.jar", "here\\a.jar"});
  struct Case {
    const char* classPath;
    const char* expected;
  };
  const Case cases[] = {
      {"lib\\", "-X \"-Djava.class.path=lib\\;lib\\a.jar\""},
      {"lib/", "-X \"-Djava.class.path=lib/;lib\\a.jar\""},
      {"missing.jar;missing\\", "-X \"-Djava.class.path=missing.jar;missing\\\""},
      {";lib;;", "-X \"-Djava.class.path=lib;lib\\a.jar\""},
      {";;", "-X"},
      {"", "-X"},
  };
  for (const Case& c : cases) EXPECT_EQ(Build("-X", c.classPath), c.expected) << c.classPath;
  EXPECT_EQ(Build("", ""), "");

  ASSERT_TRUE(SetCurrentDirectoryA("here"));
  EXPECT_EQ(Build("", "."), " \"-Djava.class.path=.;.\\a.jar\"");
}

// References are filled in inside the option, but only the VM looks at
// what they name: the launcher does not search them.
TEST_F(ClassPathOption, ReferencesAreExpandedButNotSearched) {
  MakeTree({"lib\\a.jar"});
  const std::string appData = "APPDATA=" + Root();
  _putenv(appData.c_str());
  // Set in the process's environment only, as the PATH extension is.
  SetEnvironmentVariableA("VT_QUOTED", "\"C:\\x y\"");
  strcpy(javaRuntime.registryJavaHome, "C:\\jdk");

  EXPECT_EQ(Build("-Dhome=%JAVA_HOME%", "%APPDATA%\\lib;%VT_QUOTED%\\a.jar;%JAVA_HOME%\\lib\\tools.jar;%VT_UNSET%"),
            "-Dhome=C:\\jdk \"-Djava.class.path=" + Root() + "\\lib;C:\\x y\\a.jar;C:\\jdk\\lib\\tools.jar;\"");
}

// A directory too deep for the system's paths cannot be listed: the whole
// step fails with the internal error and the system's reason, and the
// configured options stay as they were.
TEST_F(ClassPathOption, UnlistableDirectoryReportsInternalErrorAndKeepsTheOptions) {
  std::wstring deep = root_ + L"\\deep";
  CreateDirectoryW(deep.c_str(), nullptr);
  for (int level = 0; level < 3; ++level) {
    deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + level));
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  }
  launcherConfig.jvmOptions = "-Xmx256m";
  launcherConfig.classPath = "Tamo.jar;deep";
  CapturedStreams streams;
  EXPECT_FALSE(BuildClassPathOption());
  EXPECT_EQ(streams.TakeError(),
            "Internal error RC0000001\n\nReason: " + SystemText(ERROR_FILENAME_EXCED_RANGE) + "\n");
  EXPECT_EQ(launcherConfig.jvmOptions, "-Xmx256m");
}

}  // namespace
