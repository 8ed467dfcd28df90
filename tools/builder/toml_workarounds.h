#pragma once

#include <string>
#include <string_view>

#include "tools/builder/toml_library.h"

// Around the faults of Debian's toml++ 3.3, which reaches undefined
// behaviour on two kinds of input (both fixed in later releases); the text
// is kept from them before it is parsed.
//
// - Asked whether a character is whitespace, which it asks of characters
//   around keys and values, it reaches an unreachable point for most of
//   U+00A1-U+0499, U+2C5E-U+3057 and U+FB26-U+FEFE (its table of 1018-wide
//   blocks: blocks 0, 11 and 63 have no case), which includes every
//   accented Latin letter. Before parsing, each character of those ranges
//   becomes one of the supplementary private-use plane (U+F0000 on), which
//   the library handles; the parsed strings and every message get the
//   original characters back. A text that already holds a character of
//   that plane's first part is refused: it could not be told apart.
// - A table header whose name does not start like a key ("[+a]", "[[[",
//   "[&") fails an assertion. Such a header is refused first.

// The first stand-in and how many there are.
inline constexpr char32_t kStandInBase = 0xF0000;
inline constexpr char32_t kStandInCount =
    (0x499 - 0xA1 + 1) + (0x2FFF - 0x2C5E + 1) + (0x3057 - 0x3001 + 1) + (0xFEFE - 0xFB26 + 1);

// The text with each awkward character swapped for its stand-in, or (when
// `back`) each stand-in for its character. `line` gets the line of a
// character that is already a stand-in (0: none), which a forward swap refuses.
std::string SwapAwkward(std::string_view text, bool back, int* line);

// Every string of the parsed tree with its awkward characters back.
void RestoreAwkward(toml::node& node);

// The line of the first table header that does not start like a key, or 0.
int BadTableHeaderLine(std::string_view text);

// A character of the stand-ins' range that the file itself holds, outside
// its comments: written as it is, or as a "\U" escape of a double-quoted
// string. The value would come back as an awkward character, so it is
// refused. `line` 0: none.
struct StandInUse {
  int line = 0;
  char32_t character = 0;
};
StandInUse FindStandIn(std::string_view text);

// The library's own reader of the text, keeping the line of the last
// character that it handed to the parser: where a failed check of the
// library is reported. (toml++ 3's internal reader interface.)
class LineKeepingReader final : public toml::impl::utf8_reader_interface {
 public:
  LineKeepingReader(std::string_view text, std::string_view path) : reader_(text, path) {}
  const toml::source_path_ptr& source_path() const noexcept override { return reader_.source_path(); }
  const toml::impl::utf8_codepoint* read_next() override {
    const toml::impl::utf8_codepoint* next = reader_.read_next();
    if (next != nullptr) line_ = next->position.line;
    return next;
  }
  bool peek_eof() const override { return reader_.peek_eof(); }
  toml::source_index Line() const { return line_; }

 private:
  toml::impl::utf8_reader<std::string_view> reader_;
  toml::source_index line_ = 1;
};

