#include "runtime/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A screen buffer of text rows padded with blanks; it records every read.
struct FakeConsole {
  int width;
  std::vector<std::string> rows;
  struct Read {
    int left, top, columns, rows;
    bool operator==(const Read&) const = default;
  };
  std::vector<Read> reads;
  int failAtRead = -1;

  FakeConsole(int width, int height) : width(width), rows(height, std::string(width, ' ')) {}
  void Put(int row, int column, const std::string& text) { rows[row].replace(column, text.size(), text); }

  static bool ReadRectangle(void* context, int left, int top, int columns, int count, char* characters,
                            std::size_t stride) {
    auto* console = static_cast<FakeConsole*>(context);
    if (static_cast<int>(console->reads.size()) == console->failAtRead) return false;
    console->reads.push_back({left, top, columns, count});
    EXPECT_LE(columns * count, kConsoleCellsPerRead);
    for (int r = 0; r < count; ++r) console->rows[top + r].copy(characters + r * stride, columns, left);
    return true;
  }

  std::string Text(bool* complete = nullptr) {
    TextBuffer details{};
    bool read = TryReadConsoleText(width, static_cast<int>(rows.size()), ReadRectangle, this, &details);
    if (complete != nullptr) *complete = read;
    std::string text = details.data != nullptr ? std::string(details.data, details.length) : std::string();
    FreeTextBuffer(&details);
    return text;
  }
};

TEST(ConsoleText, RowsPerBlockKeepOneReadUnder32KB) {
  EXPECT_EQ(ConsoleRowsPerBlock(80), 102);
  EXPECT_EQ(ConsoleRowsPerBlock(255), 32);
  EXPECT_EQ(ConsoleRowsPerBlock(8191), 1);
  EXPECT_EQ(ConsoleRowsPerBlock(8192), 1);  // (32767 / 8192) / 4 would be 0
  EXPECT_EQ(ConsoleRowsPerBlock(32767), 1);
}

// Leading and inner blanks stay, trailing blanks go; blank rows leave no
// empty line; the text never ends with a line break.
TEST(ConsoleText, RowsAreTrimmedAndBlankRowsDropped) {
  FakeConsole console(80, 25);
  console.Put(1, 0, "  Exception in thread \"main\" ");
  console.Put(4, 0, "\tat Main.main");
  console.Put(24, 79, "x");
  EXPECT_EQ(console.Text(), "  Exception in thread \"main\"\r\n\tat Main.main\r\n" + std::string(79, ' ') + "x");
}

TEST(ConsoleText, OnlyBlanksGiveNoText) {
  FakeConsole console(80, 300);
  bool complete = false;
  EXPECT_EQ(console.Text(&complete), "");
  EXPECT_TRUE(complete);
}

// 300 rows of 80 columns: blocks of 102 rows, rows 101 and 102 in different
// blocks still joined by one line break.
TEST(ConsoleText, ReadsInBlocksFromTheTop) {
  FakeConsole console(80, 300);
  console.Put(101, 0, "end of first block");
  console.Put(102, 0, "start of second");
  console.Put(299, 3, "last");
  EXPECT_EQ(console.Text(), "end of first block\r\nstart of second\r\n   last");
  EXPECT_EQ(console.reads, (std::vector<FakeConsole::Read>{{0, 0, 80, 102}, {0, 102, 80, 102}, {0, 204, 80, 96}}));
}

// Wider than 255 columns: the row is kept whole; wider than one read allows:
// each row is read in pieces, one row at a time.
TEST(ConsoleText, WideRowsAreKeptWhole) {
  FakeConsole wide(300, 2);
  wide.Put(0, 0, "a");
  wide.Put(0, 299, "z");
  wide.Put(1, 256, "past 255");
  EXPECT_EQ(wide.Text(), "a" + std::string(298, ' ') + "z\r\n" + std::string(256, ' ') + "past 255");

  FakeConsole widest(9000, 2);
  widest.Put(1, 8990, "tail");
  EXPECT_EQ(widest.Text(), std::string(8990, ' ') + "tail");
  EXPECT_EQ(widest.reads,
            (std::vector<FakeConsole::Read>{{0, 0, 8191, 1}, {8191, 0, 809, 1}, {0, 1, 8191, 1}, {8191, 1, 809, 1}}));
}

TEST(ConsoleText, NulCharactersCountAsBlanks) {
  FakeConsole console(10, 2);
  console.rows[0] = std::string("a\0b\0\0\0\0\0\0\0", 10);
  console.rows[1] = std::string(10, '\0');
  EXPECT_EQ(console.Text(), "a b");
}

// A failed read stops at once.
TEST(ConsoleText, FailedReadStops) {
  FakeConsole console(80, 300);
  console.Put(0, 0, "first block");
  console.Put(150, 0, "second block");
  console.failAtRead = 1;
  bool complete = true;
  console.Text(&complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(console.reads.size(), 1u);
}

}  // namespace
