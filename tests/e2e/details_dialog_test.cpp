// The "Error" dialog with details, as the user sees and closes it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/launcher_case.h"
#include "tests/e2e/painted_message.h"
#include "tests/support/watch/watch.h"

namespace {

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
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog->handle, resource_id::kDetailsMessageControl)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog->handle, resource_id::kDetailsTextControl)));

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

bool HasTwoColours(const MessagePixels& captured) {
  for (std::uint32_t pixel : captured.pixels) {
    if (pixel != captured.pixels.front()) return true;
  }
  return false;
}

// Polls until the dialog's message is on the screen: more than the
// background's colour in its area. The capture.
MessagePixels WaitForPaintedMessage(HWND dialog) {
  MessagePixels pixels = CaptureMessage(dialog);
  for (DWORD waited = 0; !HasTwoColours(pixels) && waited < kTimeoutMs; waited += 100) {
    Sleep(100);
    pixels = CaptureMessage(dialog);
  }
  return pixels;
}

// A second details dialog, opened on another thread while the first is
// open, shows its own texts; and the first, painted again after the second
// has closed and its thread has ended, still paints its own message.
TEST(DetailsDialog, TwoDialogsOnTwoThreadsEachShowTheirOwnTexts) {
  const std::string first = "Primero: la JVM se ha detenido";
  const std::string second = "Segundo: un mensaje bastante mas largo que el primero, WWWWWWWW";

  // What a lone dialog paints for the first message, at the same place.
  MessagePixels alone;
  {
    LaunchOptions options;
    options.program = PathBesideThisProgram(L"message_probe.exe");
    options.arguments = {L"details", FromUtf8(first), L"uno"};
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    std::optional<WatchedWindow> dialog = process.WaitForWindow(kTimeoutMs);
    ASSERT_TRUE(dialog);
    // The dialog's painting reaches the screen whole.
    alone = WaitForPaintedMessage(dialog->handle);
    ASSERT_TRUE(HasTwoColours(alone));
    process.Close(*dialog, CloseAction::kOk);
    ASSERT_EQ(process.WaitForExit(kTimeoutMs), 0u);
  }

  LaunchOptions options;
  options.program = PathBesideThisProgram(L"message_probe.exe");
  options.arguments = {L"details-two", FromUtf8(first), L"uno", FromUtf8(second), L"dos"};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  std::optional<WatchedWindow> a = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(a);
  std::optional<WatchedWindow> b = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(b);
  if (a->text != first) std::swap(a, b);
  EXPECT_EQ(a->text, first);
  EXPECT_EQ(a->details, "uno");
  EXPECT_EQ(b->text, second);
  EXPECT_EQ(b->details, "dos");

  // The second dialog, on top, closes; its thread ends with it.
  process.Close(*b, CloseAction::kOk);
  for (int i = 0; i < 600 && IsWindow(b->handle); ++i) Sleep(100);
  ASSERT_FALSE(IsWindow(b->handle));
  EXPECT_TRUE(WaitForMessagePixels(a->handle, alone, kTimeoutMs) == alone)
      << "the first dialog does not paint its own message as a lone dialog does";

  process.Close(*a, CloseAction::kOk);
  EXPECT_EQ(process.WaitForExit(kTimeoutMs), 0u);
}

// The launcher itself: main ends with an exception, whose details dialog the
// main thread shows, and 10 s later the VM aborts on a thread of its own,
// whose abort hook shows a second one over it. The first, painted again
// while the second is open, paints its own message, not the second's: seen
// once the second is moved off it.
TEST(DetailsDialog, AbortOnVmThreadWhileMainThreadShowsOneLeavesEachItsText) {
  Application application =
      MakeApplication("details-abort", "thread-abort 10000\nthrow java.lang.IllegalStateException first\n");
  Set(application, config_id::kStdOutMode, "2");
  Set(application, config_id::kStdErrMode, "2");
  LaunchOptions options;
  options.program = MakeLauncher(application.directory, application.settings);
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  std::optional<WatchedWindow> first = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, "Error invocando m\xC3\xA9todo: main(java/lang/String[])");
  const MessagePixels own = WaitForPaintedMessage(first->handle);
  ASSERT_TRUE(HasTwoColours(own));
  // The capture came before the abort's dialog, which would have covered it.
  std::optional<WatchedWindow> second = process.WaitForWindow(0);
  ASSERT_FALSE(second) << "the VM aborted before the first dialog could be seen alone";

  second = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, "JVM has aborted due to an internal error.");
  RECT message;
  GetWindowRect(GetDlgItem(first->handle, resource_id::kDetailsMessageControl), &message);
  RECT moved;
  GetWindowRect(second->handle, &moved);
  // Repainted while covered by the second (each window keeps its own image,
  // which shows where it is uncovered), and the paint done before the move.
  RECT covered;
  ASSERT_TRUE(IntersectRect(&covered, &message, &moved) && EqualRect(&covered, &message));
  RedrawWindow(first->handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  for (DWORD waited = 0; GetUpdateRect(first->handle, nullptr, FALSE) && waited < kTimeoutMs; waited += 100) {
    Sleep(100);
  }
  ASSERT_FALSE(GetUpdateRect(first->handle, nullptr, FALSE));
  SetWindowPos(second->handle, nullptr, moved.left, message.bottom + 1, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (DWORD waited = 0; moved.top != message.bottom + 1 && waited < kTimeoutMs; waited += 100) {
    Sleep(100);
    GetWindowRect(second->handle, &moved);
  }
  ASSERT_EQ(moved.top, message.bottom + 1);
  EXPECT_TRUE(WaitForMessagePixels(first->handle, own, kTimeoutMs) == own)
      << "the main thread's dialog does not paint its own message while the abort's dialog is open";

  process.Close(*second, CloseAction::kOk);
  EXPECT_TRUE(process.WaitForExit(kTimeoutMs).has_value());
}

// A long message is painted whole: wrapped at spaces over the lines its area
// holds, its address unshortened and '&' as it is.
TEST(DetailsDialog, LongMessageIsWrappedWhole) {
  const std::string message =
      "This application needs Java 6 or later, which was not found on this computer. You can download it from "
      "https://www.java.com/download/?from=app&lang=en";
  LaunchOptions options;
  options.program = PathBesideThisProgram(L"message_probe.exe");
  options.arguments = {L"details", FromUtf8(message), L"detalles"};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  std::optional<WatchedWindow> dialog = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(dialog);
  std::vector<std::wstring> lines = WrappedLines(dialog->handle, FromUtf8(message));
  ASSERT_GE(lines.size(), 2u);
  const MessagePixels expected = DrawnLines(dialog->handle, lines, true);
  EXPECT_TRUE(WaitForMessagePixels(dialog->handle, expected, kTimeoutMs) == expected)
      << "the dialog does not paint the message as " << lines.size() << " whole lines";
  process.Close(*dialog, CloseAction::kOk);
  EXPECT_EQ(process.WaitForExit(kTimeoutMs), 0u);
}

// A message longer than its area holds shows its beginning whole on every
// line but the last, which the message's shortening ends.
TEST(DetailsDialog, MessageLongerThanItsAreaKeepsItsFirstLines) {
  std::string message;
  for (int i = 0; i < 120; ++i) message += "palabra" + std::to_string(i) + " ";
  message.pop_back();
  LaunchOptions options;
  options.program = PathBesideThisProgram(L"message_probe.exe");
  options.arguments = {L"details", FromUtf8(message), L"detalles"};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  std::optional<WatchedWindow> dialog = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(dialog);
  RECT area = MessageArea(dialog->handle);
  const int shown = (area.bottom - area.top) / MessageLineHeight();
  std::vector<std::wstring> lines = WrappedLines(dialog->handle, FromUtf8(message));
  ASSERT_GT(lines.size(), static_cast<std::size_t>(shown));
  ASSERT_GE(shown, 2);
  lines.resize(static_cast<std::size_t>(shown - 1));
  const int rows = (shown - 1) * MessageLineHeight();
  const MessagePixels expected = TopRows(DrawnLines(dialog->handle, lines, false), rows);
  MessagePixels top = TopRows(CaptureMessage(dialog->handle), rows);
  for (DWORD waited = 0; top != expected && waited < kTimeoutMs; waited += 100) {
    Sleep(100);
    top = TopRows(CaptureMessage(dialog->handle), rows);
  }
  EXPECT_TRUE(top == expected) << "the first " << shown - 1 << " lines are not shown whole";
  process.Close(*dialog, CloseAction::kOk);
  EXPECT_EQ(process.WaitForExit(kTimeoutMs), 0u);
}

}  // namespace
