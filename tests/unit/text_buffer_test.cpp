/*
 * Tests AppendText on a zero-initialised TextBuffer: a long text reserves four times its length,
 * single bytes grow it by 1024, null and empty text allocate nothing, and many appends keep every
 * byte with few reallocations.
 */
#include "base/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AppendText, LongTextReservesFourTimesItsLength) {
  TextBuffer buffer{};
  std::string text(300, 'x');
  AppendText(&buffer, text.c_str());
  // 300 x 4 = 1200.
  EXPECT_EQ(buffer.capacity, 1200u);
  EXPECT_EQ(buffer.length, 300u);
  EXPECT_EQ(std::string(buffer.data), text);
  FreeTextBuffer(&buffer);
}

TEST(AppendText, SmallAppendsGrowBy1024) {
  TextBuffer buffer{};
  for (int i = 0; i < 1024; ++i) AppendText(&buffer, "a");
  // 1023 bytes plus the NUL fill the first 1024; the 1024th append needs 1025, so the capacity
  // grows to 2048.
  EXPECT_EQ(buffer.capacity, 2048u);
  EXPECT_EQ(buffer.length, 1024u);
  EXPECT_EQ(std::string(buffer.data), std::string(1024, 'a'));
  FreeTextBuffer(&buffer);
}

TEST(AppendText, NullAndEmptyAppendNothing) {
  TextBuffer buffer{};
  AppendText(&buffer, nullptr);
  AppendText(&buffer, "");
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.length, 0u);
  EXPECT_EQ(buffer.capacity, 0u);
}

// Growth at least doubles the capacity, so a long run of appends needs only
// a logarithmic number of reallocations.
TEST(AppendText, ManyAppendsKeepContentsAndGrowGeometrically) {
  TextBuffer buffer{};
  std::string expected;
  int growths = 0;
  std::uint32_t capacity = 0;
  for (int i = 0; i < 100000; ++i) {
    const char* piece = (i % 7 == 0) ? "C:\\lib\\archive.jar;" : "x;";
    AppendText(&buffer, piece);
    expected += piece;
    if (buffer.capacity != capacity) {
      ++growths;
      capacity = buffer.capacity;
    }
    // Strictly below, so a byte stays free for the terminating NUL checked after the loop.
    ASSERT_LT(buffer.length, buffer.capacity);
  }
  EXPECT_EQ(std::string(buffer.data, buffer.length), expected);
  EXPECT_EQ(buffer.data[buffer.length], '\0');
  EXPECT_LT(growths, 20);
  FreeTextBuffer(&buffer);
}

}  // namespace
