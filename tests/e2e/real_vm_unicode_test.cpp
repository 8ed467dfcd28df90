// A main class named beyond ASCII, com.café.Main compiled by javac, run on
// the real Java VM by launchers in UTF-8 and in the system's code page
// (Windows-1252 here): the VM takes class names in modified UTF-8 only.

#include <gtest/gtest.h>

#include <string>

#include "base/unique_handle.h"
#include "real_java_vm.h"
#include "tests/support/watch/watch.h"

namespace {

constexpr DWORD kTimeoutMs = 120000;
// What com.café.Main passes to System.exit.
constexpr DWORD kMainExitCode = 0xCAFE;

// Copies a file, making the folders on the way.
void CopyInto(const std::wstring& from, const std::wstring& to) {
  for (std::size_t at = to.find(L'\\', 3); at != std::wstring::npos; at = to.find(L'\\', at + 1)) {
    CreateDirectoryW(to.substr(0, at).c_str(), nullptr);
  }
  ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << ToUtf8(from) << " " << GetLastError();
}

class RealVmClassName : public testing::TestWithParam<const wchar_t*> {};

// The application folder as a user ships it: the launcher, the real
// runtime as jre\bin\server\jvm.dll, the class in app\com\café\.
TEST_P(RealVmClassName, MainClassNamedBeyondAsciiRuns) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  std::wstring folder = std::wstring(base) + L"vt-real-vm-" + GetParam();
  _wsystem((L"cmd /c rmdir /s /q \"" + folder + L"\" >nul 2>nul").c_str());
  CopyInto(RealJavaVmPath(), folder + L"\\jre\\bin\\server\\jvm.dll");
  CopyInto(PathBesideThisProgram(std::wstring(GetParam()) + L".exe"), folder + L"\\app.exe");
  CopyInto(PathBesideThisProgram(L"cafe-classes\\com\\caf\u00e9\\Main.class"),
           folder + L"\\app\\com\\caf\u00e9\\Main.class");

  LaunchOptions options;
  options.program = folder + L"\\app.exe";
  options.currentDirectory = folder;
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options)) << GetLastError();
  DWORD exitCode = process.RunToEnd(kTimeoutMs);
  EXPECT_FALSE(process.timedOut());
  std::string shown;
  for (const WatchedWindow& window : process.windows()) shown += window.text + "\n";
  EXPECT_EQ(shown, "");
  EXPECT_EQ(exitCode, kMainExitCode);
}

INSTANTIATE_TEST_SUITE_P(CodePages, RealVmClassName, testing::Values(L"cafe_launcher", L"cafe_system_launcher"),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                           return std::wstring(info.param) == L"cafe_launcher" ? "Utf8" : "System";
                         });

}  // namespace
