// What a details dialog paints as its message, read from the screen, and
// what the same text looks like drawn by the test itself with the dialog's
// font and colours in the message's area: the two are compared pixel for
// pixel, so a test sees the painted characters, not a control's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/support/watch/watch.h"

struct MessagePixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // row by row, top down
  bool operator==(const MessagePixels& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
  bool operator!=(const MessagePixels& other) const { return !(*this == other); }
};

// The rectangle of a dialog's (hidden) message control, on the screen.
inline RECT MessageArea(HWND dialog) {
  RECT rect;
  GetWindowRect(GetDlgItem(dialog, resource_id::kDetailsMessageControl), &rect);
  return rect;
}

inline MessagePixels ReadPixels(HDC source, int x, int y, int width, int height) {
  MessagePixels result{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  HDC memory = CreateCompatibleDC(source);
  HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(memory, bitmap, 0, height, result.pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  return result;
}

// The pixels on the screen in the dialog's message area.
inline MessagePixels CaptureMessage(HWND dialog) {
  RECT rect = MessageArea(dialog);
  HDC screen = GetDC(nullptr);
  MessagePixels pixels = ReadPixels(screen, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// `lines`, each drawn on a line of its own from the top of an area of the
// dialog's message's size, in the dialog's font and colours; with
// `centred`, the block is centred in the area's height.
inline MessagePixels DrawnLines(HWND dialog, const std::vector<std::wstring>& lines, bool centred) {
  RECT area = MessageArea(dialog);
  const int width = area.right - area.left, height = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
  RECT rect = {0, 0, width, height};
  FillRect(memory, &rect, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ previousFont = SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));
  SetBkColor(memory, GetSysColor(COLOR_BTNFACE));
  TEXTMETRICW metrics;
  GetTextMetricsW(memory, &metrics);
  const int lineHeight = metrics.tmHeight;
  int top = centred ? (height - lineHeight * static_cast<int>(lines.size())) / 2 : 0;
  for (const std::wstring& line : lines) {
    RECT lineRect = {0, top, width, top + lineHeight};
    DrawTextW(memory, line.c_str(), static_cast<int>(line.size()), &lineRect, DT_SINGLELINE | DT_NOPREFIX);
    top += lineHeight;
  }
  SelectObject(memory, previousFont);
  MessagePixels pixels = ReadPixels(memory, 0, 0, width, height);
  SelectObject(memory, previousBitmap);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The text split into the lines the dialog's message area shows it in: at
// spaces, each line as many whole words as its width holds in the dialog's
// font.
inline std::vector<std::wstring> WrappedLines(HWND dialog, const std::wstring& text) {
  RECT area = MessageArea(dialog);
  const int width = area.right - area.left;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ previousFont = SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));
  auto fits = [&](const std::wstring& line) {
    SIZE size = {};
    GetTextExtentPoint32W(memory, line.c_str(), static_cast<int>(line.size()), &size);
    return size.cx <= width;
  };
  std::vector<std::wstring> lines;
  std::wstring line;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(L' ', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring word = text.substr(start, end - start);
    if (line.empty() || fits(line + L" " + word)) {
      line += (line.empty() ? L"" : L" ") + word;
    } else {
      lines.push_back(line);
      line = word;
    }
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  SelectObject(memory, previousFont);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return lines;
}

// The height of a line in the dialog's font.
inline int MessageLineHeight() {
  HDC screen = GetDC(nullptr);
  HGDIOBJ previousFont = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW metrics;
  GetTextMetricsW(screen, &metrics);
  SelectObject(screen, previousFont);
  ReleaseDC(nullptr, screen);
  return metrics.tmHeight;
}

// The first `rows` rows of pixels.
inline MessagePixels TopRows(const MessagePixels& pixels, int rows) {
  MessagePixels top{pixels.width, rows, {}};
  top.pixels.assign(pixels.pixels.begin(), pixels.pixels.begin() + static_cast<std::ptrdiff_t>(pixels.width) * rows);
  return top;
}

// Polls the screen until the dialog's message area shows `expected` (the
// screen is updated some time after the dialog has painted); the last
// capture.
inline MessagePixels WaitForMessagePixels(HWND dialog, const MessagePixels& expected, DWORD timeoutMs) {
  MessagePixels pixels = CaptureMessage(dialog);
  for (DWORD waited = 0; pixels != expected && waited < timeoutMs; waited += 100) {
    Sleep(100);
    InvalidateRect(dialog, nullptr, TRUE);
    pixels = CaptureMessage(dialog);
  }
  return pixels;
}
