#include "base/ansi_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// What the system counts against its limits: UTF-16 units. In UTF-8 a
// character of 2 or 3 bytes is one unit, one of 4 bytes two; each byte of a
// broken sequence is one (it becomes U+FFFD). A single-byte code page counts bytes.
TEST(Utf16Length, CountsWhatTheSystemCounts) {
  struct Case {
    const char* text;
    std::size_t utf8Units;
  };
  const Case cases[] = {
      {"", 0},
      {"C:\\app\\tamo.exe", 15},
      {"\xC3\xA1rbol", 5},                                  // árbol
      {"\xD0\x9F\xD1\x80\xD0\xB8", 3},                      // При
      {"\xCE\xB1\xCE\xB2", 2},                              // αβ
      {"\xE4\xB8\xAD\xE6\x96\x87", 2},                      // 中文
      {"\xF0\x9F\x98\x80", 2},                              // U+1F600
      {"a\xF0\x9F\x98\x80z", 4},
      {"\xC3", 1},                                          // cut sequence
      {"\xE4\xB8", 2},                                      // cut three-byte sequence: each byte
      {"\xC0\xAF", 2},                                      // overlong
      {"\xED\xA0\x80", 3},                                  // a surrogate
      {"\xF4\x90\x80\x80", 4},                              // past U+10FFFF
      {"\xB9", 1},                                          // a lone continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16Length(c.text, true), c.utf8Units) << c.text;
    EXPECT_EQ(Utf16Length(c.text, false), std::string(c.text).size()) << c.text;
  }
}

TEST(Utf16Length, PathBufferHoldsTheLongestPathInUtf8) {
  // MAX_PATH - 1 units of three bytes each and the terminator.
  std::string path;
  for (int i = 0; i < 259; ++i) path += "\xE4\xB8\xAD";
  EXPECT_EQ(Utf16Length(path, true), kMaxPathLength);
  EXPECT_LT(path.size(), kPathBufferSize);
}

// A beginning of at most so many units, never half a character.
TEST(PrefixOfUnits, CutsBetweenCharacters) {
  struct Case {
    const char* text;
    std::size_t units;
    std::size_t utf8Bytes;
  };
  const Case cases[] = {
      {"abc", 2, 2},
      {"abc", 5, 3},
      {"\xD0\x9F\xD1\x80\xD0\xB8", 2, 4},      // При: two letters
      {"\xE4\xB8\xAD\xE6\x96\x87", 1, 3},      // 中文: one
      {"a\xF0\x9F\x98\x80", 2, 1},               // U+1F600 needs two units, only one left
      {"a\xF0\x9F\x98\x80", 3, 5},
      {"\xC3\xC3\xA9", 1, 1},                     // a broken byte counts one
      {"", 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrefixOfUnits(c.text, c.units, true), c.utf8Bytes) << c.text << " " << c.units;
    EXPECT_EQ(PrefixOfUnits(c.text, c.units, false), std::min(std::string(c.text).size(), c.units)) << c.text;
  }
}
