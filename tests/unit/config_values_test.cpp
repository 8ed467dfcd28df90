/*
 * Checks value parsing: a flag is false only when its text starts with '0'; numbers read like
 * atoi, giving 0 for empty or non-numeric text; hexadecimal takes an optional 0x prefix and gives
 * 0 when unreadable.
 */
#include "config/config_values.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseFlag, OnlyALeadingZeroIsFalse) {
  EXPECT_TRUE(ParseFlag("1"));
  EXPECT_TRUE(ParseFlag(""));
  EXPECT_TRUE(ParseFlag("yes"));
  EXPECT_FALSE(ParseFlag("0"));
  EXPECT_FALSE(ParseFlag("0x1"));
}

TEST(ParseNumbers, AsAtoiAndHexScan) {
  EXPECT_EQ(ParseNumber("3"), 3);
  EXPECT_EQ(ParseNumber("-1"), -1);
  EXPECT_EQ(ParseNumber(""), 0);
  EXPECT_EQ(ParseNumber("x"), 0);
  EXPECT_EQ(ParseHexadecimal("0x00010006"), 0x00010006);
  EXPECT_EQ(ParseHexadecimal("10006"), 0x10006);
  EXPECT_EQ(ParseHexadecimal(""), 0);
  EXPECT_EQ(ParseHexadecimal("zz"), 0);
}

}  // namespace
