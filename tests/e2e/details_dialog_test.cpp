// The "Error" dialog with details, as the user sees and closes it.

#include <gtest/gtest.h>

#include "tools/watch/watch.h"

namespace {

constexpr DWORD kTimeoutMs = 60000;

TEST(DetailsDialog, ShowsMessageAndDetailsAndClosesEveryWay) {
  const std::string details =
      "Exception in thread \"main\" java.lang.NoClassDefFoundError: com/tamo/Main\r\n"
      "\tat java.lang.ClassLoader.loadClass(ClassLoader.java:100)\r\n";
  for (CloseAction action : {CloseAction::kOk, CloseAction::kEscape, CloseAction::kCloseBox}) {
    SCOPED_TRACE(static_cast<int>(action));
    LaunchOptions options;
    options.program = PathBesideThisProgram(L"message_probe.exe");
    options.arguments = {L"details", L"No se encuentra la clase: com/tamo/Main", FromUtf8(details)};
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    std::optional<WatchedWindow> dialog = process.WaitForWindow(kTimeoutMs);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->className, "#32770");
    EXPECT_EQ(dialog->caption, "Error");
    EXPECT_EQ(dialog->text, "No se encuentra la clase: com/tamo/Main");
    EXPECT_EQ(dialog->details, details);
    // The message control stays hidden: the message is painted in its place.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog->handle, 1001)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog->handle, 1002)));

    process.Close(*dialog, action);
    // 0: the dialog ended and its handle was cleared.
    EXPECT_EQ(process.WaitForExit(kTimeoutMs), 0u);
  }
}

// The dialog is centred on the screen.
TEST(DetailsDialog, IsCentredOnTheScreen) {
  LaunchOptions options;
  options.program = PathBesideThisProgram(L"message_probe.exe");
  options.arguments = {L"details", L"Mensaje", L"detalles"};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  std::optional<WatchedWindow> dialog = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(dialog);
  RECT rect;
  GetWindowRect(dialog->handle, &rect);
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  process.Close(*dialog, CloseAction::kOk);
  EXPECT_EQ(process.WaitForExit(kTimeoutMs), 0u);
}

}  // namespace
