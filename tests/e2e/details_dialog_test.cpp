// The "Error" dialog with details, as the user sees and closes it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The pixels on the screen where a details dialog paints its message (the
// rectangle of its hidden control 1001), as 32-bit values row by row.
std::vector<std::uint32_t> CaptureMessage(HWND dialog) {
  RECT rect;
  GetWindowRect(GetDlgItem(dialog, 1001), &rect);
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

bool HasTwoColours(const std::vector<std::uint32_t>& pixels) {
  for (std::uint32_t pixel : pixels) {
    if (pixel != pixels.front()) return true;
  }
  return false;
}

// Polls the screen until the dialog's message area shows `expected` (the
// screen is updated some time after the dialog has painted); the last
// capture.
std::vector<std::uint32_t> WaitForMessagePixels(HWND dialog, const std::vector<std::uint32_t>& expected) {
  std::vector<std::uint32_t> pixels = CaptureMessage(dialog);
  for (DWORD waited = 0; pixels != expected && waited < kTimeoutMs; waited += 100) {
    Sleep(100);
    InvalidateRect(dialog, nullptr, TRUE);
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
  std::vector<std::uint32_t> alone;
  {
    LaunchOptions options;
    options.program = PathBesideThisProgram(L"message_probe.exe");
    options.arguments = {L"details", FromUtf8(first), L"uno"};
    WatchedProcess process;
    ASSERT_TRUE(process.Start(options));
    std::optional<WatchedWindow> dialog = process.WaitForWindow(kTimeoutMs);
    ASSERT_TRUE(dialog);
    // Once the text is on the screen (the dialog's painting reaches the
    // screen whole), not the background alone.
    alone = CaptureMessage(dialog->handle);
    for (DWORD waited = 0; !HasTwoColours(alone) && waited < kTimeoutMs; waited += 100) {
      Sleep(100);
      alone = CaptureMessage(dialog->handle);
    }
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
  EXPECT_TRUE(WaitForMessagePixels(a->handle, alone) == alone)
      << "the first dialog does not paint its own message as a lone dialog does";

  process.Close(*a, CloseAction::kOk);
  EXPECT_EQ(process.WaitForExit(kTimeoutMs), 0u);
}

}  // namespace
