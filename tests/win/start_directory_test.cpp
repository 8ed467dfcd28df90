// A start directory longer than the system's path limit, in process: a
// launcher started there goes on, and only a return to it is refused.
// (Wine cannot start a program in such a directory, so this is shown here
// rather than end to end.)

#include <gtest/gtest.h>

#include <string>

#include "config/configuration.h"
#include "runtime/java_vm.h"
#include "runtime/start_directory.h"
#include "tests/win/captured_streams.h"
#include "ui/messages.h"

namespace {

std::string SystemText(DWORD error) {
  char text[4000] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0x400, text,
                 sizeof text, nullptr);
  return text;
}

TEST(StartDirectory, LongerThanThePathLimitIsRefusedOnlyForAReturnToIt) {
  launcherConfig = LauncherConfig{};
  messageTarget = MessageTarget{};
  launcherConfig.msgFileAccess = "Error en acceso a fichero/directorio: %s";

  wchar_t base[MAX_PATH];
  ASSERT_NE(GetTempPathW(MAX_PATH, base), 0u);
  std::wstring deep = std::wstring(L"\\\\?\\") + base + L"vantrel-long-start-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(deep.c_str(), nullptr);
  while (deep.size() < 4 + 300) {
    deep += L"\\a-folder-name-of-forty-characters-long-x";
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  wchar_t own[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, own), 0u);

  ASSERT_TRUE(SetCurrentDirectoryW(deep.c_str())) << "error " << GetLastError();
  CapturedStreams streams;
  bool saved = SaveStartDirectory();
  // Elsewhere, as the launcher is once it has entered its own directory.
  SetCurrentDirectoryW(own);
  bool keptWithoutReturn = ChangeWorkingDirectory(false);
  launcherConfig.restoreStartDirectory = true;
  bool returned = ChangeWorkingDirectory(false);
  auto [out, err] = streams.Take();

  EXPECT_TRUE(saved);
  EXPECT_TRUE(keptWithoutReturn);
  EXPECT_FALSE(returned);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "Error en acceso a fichero/directorio: CURRENT_DIR\n\nReason: " +
                     SystemText(ERROR_FILENAME_EXCED_RANGE) + "\n");
  wchar_t now[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, now), 0u);
  EXPECT_EQ(std::wstring(now), std::wstring(own));

  // A start directory within the limit is kept, and returned to.
  launcherConfig = LauncherConfig{};
  messageTarget = MessageTarget{};
  launcherConfig.restoreStartDirectory = true;
  std::wstring shortDirectory = std::wstring(base) + L"vantrel-long-start-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(SetCurrentDirectoryW(shortDirectory.c_str()));
  EXPECT_TRUE(SaveStartDirectory());
  SetCurrentDirectoryW(own);
  EXPECT_TRUE(ChangeWorkingDirectory(false));
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, now), 0u);
  EXPECT_EQ(std::wstring(now), shortDirectory);
  SetCurrentDirectoryW(own);
}

}  // namespace
