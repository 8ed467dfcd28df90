#include "ui/message_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every character is one unit wide; a line is `width` units.
std::size_t FitByCount(const wchar_t*, std::size_t length, void* context) {
  std::size_t width = *static_cast<std::size_t*>(context);
  return length < width ? length : width;
}

std::wstring LaidOut(const std::wstring& text, std::size_t width, std::size_t maxLines, std::size_t* lines = nullptr) {
  std::size_t count = 0;
  std::wstring out(LaidOutCapacity(text.size(), maxLines), L'#');
  std::size_t length = LayOutMessage(text.data(), text.size(), maxLines, {FitByCount, &width}, out.data(), &count);
  EXPECT_EQ(out[length], L'\0');
  out.resize(length);
  if (lines != nullptr) *lines = count;
  return out;
}

TEST(LayOutMessage, BreaksAtSpacesAndShortensOnlyWhatDoesNotFit) {
  struct Case {
    const wchar_t* text;
    std::size_t width;
    std::size_t maxLines;
    const wchar_t* expected;
    std::size_t lines;
  };
  const Case cases[] = {
      {L"", 10, 4, L"", 1},
      {L"short", 10, 4, L"short", 1},
      // Whole words on each line, the breaking spaces dropped.
      {L"one two three four", 9, 4, L"one two\nthree\nfour", 3},
      {L"one two  three", 7, 4, L"one two\nthree", 2},
      // An address longer than a line is broken where the line ends, never
      // at a "?" or "/" inside it.
      {L"see https://x.example/a?b=c", 12, 4, L"see\nhttps://x.ex\nample/a?b=c", 3},
      // The message's own line breaks stay; trailing ones show nothing.
      {L"first\r\n\nthird\n", 10, 4, L"first\n\nthird", 3},
      // Too long for the lines: the last one shown ends with the ellipsis.
      {L"aaa bbb ccc ddd eee", 7, 2, L"aaa bbb\nccc dd\u2026", 2},
      {L"aaa bbb\nccc", 7, 1, L"aaa bb\u2026", 1},
      // The ellipsis never follows a space; no line splits a surrogate pair
      // (U+1F600 as its two UTF-16 units, as on Windows).
      {L"aaaa bbbb", 5, 1, L"aaaa\u2026", 1},
      {L"ab\xD83D\xDE00" L"cd", 3, 1, L"ab\u2026", 1},
      {L"\xD83D\xDE00\xD83D\xDE00\xD83D\xDE00", 3, 2, L"\xD83D\xDE00\n\xD83D\xDE00\u2026", 2},
      {L"\xD83D\xDE00" L"abc", 1, 3, L"\xD83D\xDE00\na\n\u2026", 3},
      // A lone low surrogate is one character of its own.
      {L"a\xD83D\xDE00\xDC00" L"b", 3, 2, L"a\xD83D\xDE00\n\xDC00" L"b", 2},
  };
  for (const Case& c : cases) {
    std::size_t lines = 0;
    EXPECT_EQ(LaidOut(c.text, c.width, c.maxLines, &lines), c.expected) << c.width << " " << c.maxLines;
    EXPECT_EQ(lines, c.lines) << c.width << " " << c.maxLines;
  }
}

}  // namespace
