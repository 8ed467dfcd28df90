/*
 * Converts between the ANSI code page and UTF-16 in two system calls: the first, with no buffer,
 * gives the size, and the second fills a buffer of that size.
 */
#include "base/wide_text.h"

#include <climits>
#include <cstdlib>

#include "base/allocation.h"
#include "base/windows_api.h"

WideText::WideText(std::string_view ansi) {
  int units = 0;
  if (!ansi.empty() && ansi.size() <= INT_MAX) {
    units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  }
  if (units < 0) units = 0;
  // The buffer is one unit longer than needed and zeroed, so the text is terminated even when
  // nothing converts.
  text_ = static_cast<wchar_t*>(AllocateZeroed(static_cast<std::size_t>(units) + 1, sizeof(wchar_t)));
  if (units > 0) {
    size_ = static_cast<std::size_t>(
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), text_, units));
  }
}

WideText::~WideText() { std::free(text_); }

std::string AnsiFromWide(const wchar_t* text, std::size_t length) {
  // The system functions take int lengths, so a longer text gives an empty result.
  if (length == 0 || length > INT_MAX) return {};
  const int units = static_cast<int>(length);
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string ansi(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, units, ansi.data(), bytes, nullptr, nullptr);
  return ansi;
}

std::string AnsiFromWide(const wchar_t* text) {
  // Counted here: the C runtime's wcslen would be one more import.
  std::size_t length = 0;
  while (text[length] != L'\0') ++length;
  return AnsiFromWide(text, length);
}
