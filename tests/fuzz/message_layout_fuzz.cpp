// Laying out a message over the details dialog's lines, for any text (a
// message holds paths, class names and what the user configured) and any
// widths: the result stays within the room it was given, is terminated, has
// one line per '\n' more, no more lines than allowed, and every line fits
// unless it is one character (two units of a surrogate pair) wider than a
// line (where surrogate pairs fall is left to the unit test). The input's
// first two bytes are the line's width and the number of lines; the rest is
// the text, two bytes per UTF-16 unit.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/message_layout.h"

namespace {

// A character's width: 1 to 4, by its value.
std::size_t Width(wchar_t c) { return 1 + static_cast<std::size_t>(c) % 4; }

std::size_t FitByWidth(const wchar_t* text, std::size_t length, void* context) {
  std::size_t room = *static_cast<std::size_t*>(context), used = 0, fit = 0;
  while (fit < length && used + Width(text[fit]) <= room) used += Width(text[fit++]);
  return fit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t width = data[0] % 64;
  std::size_t maxLines = data[1] % 8;
  std::wstring text;
  for (std::size_t i = 2; i + 1 < size; i += 2) text += static_cast<wchar_t>(data[i] | data[i + 1] << 8);

  const std::size_t capacity = LaidOutCapacity(text.size(), maxLines);
  std::wstring out(capacity + 8, L'#');
  std::size_t lines = 0;
  std::size_t length = LayOutMessage(text.data(), text.size(), maxLines, {FitByWidth, &width}, out.data(), &lines);
  if (length >= capacity || out[length] != L'\0' || out[capacity] != L'#') std::abort();
  if (lines > maxLines || (maxLines != 0 && lines == 0)) std::abort();

  std::size_t breaks = 0;
  for (std::size_t start = 0; start <= length;) {
    std::size_t end = out.find(L'\n', start);
    if (end == std::wstring::npos || end > length) end = length;
    std::wstring line = out.substr(start, end - start);
    std::size_t fits = FitByWidth(line.data(), line.size(), &width);
    if (fits < line.size() && line.size() > 2) std::abort();
    if (end == length) break;
    ++breaks;
    start = end + 1;
  }
  if (lines != 0 && breaks != lines - 1) std::abort();
  return 0;
}
