#include "config/scramble.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The build stores the example main class scrambled; the launcher must read
// it back with the same key.
TEST(DescrambleText, ReadsTheTextTheBuildStored) {
  ASSERT_EQ(std::strlen(VANTREL_STORED_MAIN_CLASS), 48u);
  EXPECT_STREQ(DescrambleText(VANTREL_STORED_MAIN_CLASS), "com.tamo.ui.TamoLauncher");
}

TEST(DescrambleText, RoundTripsWithScrambleText) {
  std::string plain = "org.example.deeply.nested.package.Main";
  std::string stored = ScrambleText(plain);
  EXPECT_EQ(stored.size(), plain.size() * 2);
  EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(DescrambleText(stored.c_str()), plain);
}

// The key's zero byte leaves every 17th byte as stored.
TEST(DescrambleText, EverySeventeenthByteKeepsItsValue) {
  std::string stored(2 * 40, '4');  // forty bytes of 0x44
  const char* plain = DescrambleText(stored.c_str());
  EXPECT_EQ(plain[16], 0x44);
  EXPECT_EQ(plain[33], 0x44);
  EXPECT_NE(plain[15], 0x44);
}

TEST(HexDigitValue, DigitsAndUpperCaseLetters) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('A'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
}

// Broken stored texts give a terminated result without reading past the text
// or writing past the 256-byte area (the sanitizers watch both).
TEST(DescrambleText, BrokenTextsGiveSafeResults) {
  std::string odd = ScrambleText("abc") + "7";
  EXPECT_STREQ(DescrambleText(odd.c_str()), "abc");

  std::string overlong(2000, 'A');
  const char* result = DescrambleText(overlong.c_str());
  EXPECT_LE(std::strlen(result), 255u);

  const char* hostile = DescrambleText("zz!!\x7f\x80");
  EXPECT_LE(std::strlen(hostile), 3u);

  EXPECT_STREQ(DescrambleText(""), "");
  EXPECT_STREQ(DescrambleText(nullptr), "");
}

}  // namespace
