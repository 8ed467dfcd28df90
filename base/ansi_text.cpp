/*
 * Measures and cuts ANSI-code-page text in the UTF-16 units the system counts. CharacterAt reads
 * the lead and continuation bytes of the character at an index and gives its bytes and units.
 * Utf16Length sums those units over the whole text, and PrefixOfUnits stops before the first
 * character that would pass the limit. Without UTF-8 both count one byte as one unit.
 */
#include "base/ansi_text.h"

namespace {

// The character at text[i]: its bytes and UTF-16 units (an invalid byte is
// one of each).
struct Character {
  std::size_t bytes;
  std::size_t units;
};

Character CharacterAt(std::string_view text, std::size_t i) {
  auto lead = static_cast<unsigned char>(text[i]);
  // Lead bytes 0x80 to 0xC1 and those above 0xF4 get length 0, so they count as one invalid byte;
  // 0xC3 followed by 0xA9 gives {2, 1}.
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                       : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  bool whole = length != 0 && i + length <= text.size();
  for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
  if (whole && length >= 3) {
    // No overlong forms, surrogates or code points past U+10FFFF.
    auto second = static_cast<unsigned char>(text[i + 1]);
    whole = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0) &&
            !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
  }
  if (!whole) return {1, 1};
  return {length, length == 4 ? std::size_t{2} : std::size_t{1}};
}

}  // namespace

std::size_t PrefixOfUnits(std::string_view text, std::size_t units, bool utf8) {
  if (!utf8) return text.size() < units ? text.size() : units;
  std::size_t i = 0, counted = 0;
  while (i < text.size()) {
    Character c = CharacterAt(text, i);
    // When only 1 unit remains, a 4-byte character that needs 2 units is left out whole, so the
    // prefix may end below the limit.
    if (counted + c.units > units) break;
    counted += c.units;
    i += c.bytes;
  }
  return i;
}

std::size_t Utf16Length(std::string_view text, bool utf8) {
  if (!utf8) return text.size();
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    Character c = CharacterAt(text, i);
    units += c.units;
    i += c.bytes;
  }
  return units;
}
