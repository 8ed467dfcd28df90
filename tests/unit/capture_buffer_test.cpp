#include "runtime/capture_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Captured {
  char buffer[kCapturedOutputSize] = {};
  std::uint32_t length = 0;

  void Append(const std::string& text) { AppendToCapturedText(buffer, &length, text.data(), text.size()); }
  std::string Text() const {
    EXPECT_EQ(buffer[length], '\0');
    return std::string(buffer, length);
  }
};

// 8150 characters: a line of 50 (line feed at 49), one of 100 (line feed at
// 149), then lines of 100 up to the end.
std::string FrontLines() {
  std::string text = std::string(49, 'a') + "\n" + std::string(99, 'b') + "\n";
  while (text.size() < 8150) text += std::string(99, 'c') + "\n";
  return text.substr(0, 8150);
}

TEST(CapturedText, AppendsWhileThereIsRoom) {
  Captured captured;
  captured.Append("one\r\n");
  captured.Append("two");
  EXPECT_EQ(captured.Text(), "one\r\ntwo");
}

// With 41 places free, everything goes through the first line feed at index
// size - 1 or later, although fewer characters would have made room: a line
// feed just at size - 1 is the last one dropped, one just before it is not.
TEST(CapturedText, DropsWholeLinesThroughTheFirstLineFeedFromLengthMinusOne) {
  struct Case {
    std::size_t size;
    std::size_t keptFrom;  // index in FrontLines() of the first kept character
  };
  const Case cases[] = {
      {49, 50},    // line feed at 49, past size - 1
      {50, 50},    // line feed at 49 = size - 1
      {51, 150},   // line feed at 49 < size - 1: through the next one, at 149
      {100, 150},  // line feed at 149, past size - 1
      {150, 150},  // line feed at 149 = size - 1
      {151, 250},  // line feed at 149 < size - 1: through the one at 249
  };
  for (const Case& c : cases) {
    Captured captured;
    captured.Append(FrontLines());
    std::string added(c.size - 1, 'n');
    added += '\n';
    captured.Append(added);
    // The lengths first, which say how many lines went.
    std::string expected = FrontLines().substr(c.keptFrom) + added;
    EXPECT_EQ(captured.length, expected.size()) << "appending " << c.size;
    EXPECT_TRUE(captured.Text() == expected) << "appending " << c.size;
  }
}

TEST(CapturedText, WithoutALineFeedToDropThroughItEmptiesFirst) {
  Captured captured;
  captured.Append(std::string(98, 'a') + "\n" + std::string(8100, 'b'));
  std::string added(100, 'n');
  captured.Append(added);
  EXPECT_EQ(captured.Text(), added);
}

TEST(CapturedText, TextLongerThanTheBufferKeepsItsEnd) {
  Captured captured;
  captured.Append("old\n");
  std::string text = "head" + std::string(8191, 'x');
  captured.Append(text);
  EXPECT_EQ(captured.Text(), std::string(8191, 'x'));
}

std::vector<std::string> passed;
void Record(const char* text, std::size_t size) { passed.emplace_back(text, size); }

// Two lines and the start of a third: the two go at once, the third waits
// for its line feed; 1024 bytes without one go as one piece.
TEST(PipeLines, CompleteLinesGoAndTheRestWaits) {
  passed.clear();
  char buffer[kLineBufferSize];
  std::string read = "first\r\nsecond\nthi";
  read.copy(buffer, read.size());
  std::size_t filled = read.size();
  PassCompleteLines(buffer, &filled, Record);
  EXPECT_EQ(passed, (std::vector<std::string>{"first\r\n", "second\n"}));
  ASSERT_EQ(filled, 3u);
  EXPECT_EQ(std::string(buffer, 3), "thi");

  passed.clear();
  std::string(kLineBufferSize - 3, 'x').copy(buffer + 3, kLineBufferSize - 3);
  filled = kLineBufferSize;
  PassCompleteLines(buffer, &filled, Record);
  EXPECT_EQ(passed, (std::vector<std::string>{"thi" + std::string(kLineBufferSize - 3, 'x')}));
  EXPECT_EQ(filled, 0u);
}

TEST(VmMessages, LineFeedsGetCarriageReturns) {
  char out[16];
  EXPECT_EQ(CopyWithCarriageReturns("a\nb", out, sizeof out), 4u);
  EXPECT_EQ(std::string(out), "a\r\nb");
  // At most sizeof out - 2 bytes, and never a carriage return alone.
  EXPECT_EQ(CopyWithCarriageReturns("abcdefghijklm\n", out, sizeof out), 13u);
  EXPECT_EQ(std::string(out), "abcdefghijklm");
}

// Found by fuzzing: below two bytes the room left for text was counted as
// nearly the whole address space.
TEST(VmMessages, TinyOutputBuffersStayWithinTheirSize) {
  struct Case {
    std::size_t outSize;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {2, "a\nb", ""}, {3, "a\nb", "a"}, {3, "\nb", ""}, {4, "\nb", "\r\n"}, {5, "a\nb", "a\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.outSize, 'z');
    EXPECT_EQ(CopyWithCarriageReturns(c.text, out.data(), out.size()), std::strlen(c.expected))
        << "size " << c.outSize;
    EXPECT_EQ(std::string(out.data()), c.expected) << "size " << c.outSize;
  }
  char one = 'z';
  EXPECT_EQ(CopyWithCarriageReturns("a\nb", &one, 1), 0u);
  EXPECT_EQ(one, '\0');
  EXPECT_EQ(CopyWithCarriageReturns("a\nb", nullptr, 0), 0u);
}

}  // namespace
