/*
 * Checks two number helpers against tables: DivideWithRemainder returns the quotient of two 64-bit
 * values and stores the remainder through its pointer, and Decimal writes a value's digits into a
 * kDecimalSize buffer, right-aligned and padded to a minimum width.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(DivideWithRemainder, DividesAllSixtyFourBits) {
  struct Case {
    std::uint64_t value;
    std::uint64_t divisor;
    std::uint64_t quotient;
    std::uint64_t remainder;
  };
  const Case cases[] = {
      {0, 7, 0, 0},
      {100, 10, 10, 0},
      {12345, 1000, 12, 345},
      {UINT64_MAX, 10, 1844674407370955161u, 5},
      {UINT64_MAX, 3000000000u, 6148914691u, 709551615u},
      {UINT64_MAX, UINT64_MAX, 1, 0},
      {UINT64_MAX - 1, UINT64_MAX, 0, UINT64_MAX - 1},
      // A divisor above 2^63: the remainder carries out of 64 bits while dividing.
      {UINT64_MAX, (1ULL << 63) + 1, 1, (1ULL << 63) - 2},
      {5, 1, 5, 0},
  };
  for (const Case& c : cases) {
    // Seeded with 7, a remainder no case expects, so a call that leaves it unwritten is caught.
    std::uint64_t remainder = 7;
    EXPECT_EQ(DivideWithRemainder(c.value, c.divisor, &remainder), c.quotient) << c.value << " / " << c.divisor;
    EXPECT_EQ(remainder, c.remainder) << c.value << " % " << c.divisor;
  }
}

TEST(Decimal, WritesDigitsRightAligned) {
  struct Case {
    std::uint64_t value;
    std::size_t width;
    char pad;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, '0', "0"},
      {42, 1, '0', "42"},
      {7, 3, '0', "007"},
      {12, 7, ' ', "     12"},
      {12345678, 3, '0', "12345678"},
      {UINT64_MAX, 1, '0', "18446744073709551615"},
      {1, 20, ' ', "                   1"},
  };
  for (const Case& c : cases) {
    // Example: 7 at width 3 with pad '0' gives "007", while 12345678 at width 3 is written whole,
    // since the width is only a minimum.
    char digits[kDecimalSize];
    EXPECT_STREQ(Decimal(c.value, digits, c.width, c.pad), c.text) << c.value;
  }
}

}  // namespace
