/*
 * Checks the ways command-line text becomes argument vectors. SplitCommandLine splits at each
 * single space, so doubled spaces give empty tokens and tabs stay inside tokens.
 * SplitWindowsArguments follows the C runtime's quote and backslash rules. SkipProgramName,
 * DropEmptyArguments and the NextToken tokenizer are checked as well. Each split gives a count and
 * a heap vector that FreeArguments releases; with reserveFirst set, index 0 is a null slot ahead
 * of the tokens.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// nullopt stands for a null slot.
using Tokens = std::vector<std::optional<std::string>>;

using Splitter = void (*)(const char*, int*, char***, bool);

// The count starts at -1 and the vector at a non-null marker, so each check also proves that the
// splitter writes both outputs. A count of zero must come with a null vector.
Tokens Split(const char* text, bool reserveFirst, Splitter split = SplitCommandLine) {
  int count = -1;
  char** vector = reinterpret_cast<char**>(1);
  split(text, &count, &vector, reserveFirst);
  Tokens tokens;
  if (count == 0) {
    EXPECT_EQ(vector, nullptr);
  }
  for (int i = 0; i < count; ++i) {
    tokens.push_back(vector[i] == nullptr ? std::nullopt : std::optional<std::string>(vector[i]));
  }
  FreeArguments(count, vector);
  return tokens;
}

struct SplitCase {
  const char* text;
  Tokens tokens;  // without the reserved slot
};

// A worked example: "a  b" gives a, then an empty token ended by the second space, then b. A
// single trailing space adds nothing, but two add one empty token. A quote opening a token is
// removed, while quotes later in a token stay, as in -Dp="a b".
const SplitCase kSplitCases[] = {
    {"a b", {"a", "b"}},
    {"   a", {"a"}},
    {"a  b", {"a", "", "b"}},
    {"a ", {"a"}},
    {"a  ", {"a", ""}},
    {"\"C:\\Program Files\\x.jar\" y", {"C:\\Program Files\\x.jar", "y"}},
    {"-Dp=\"a b\" c", {"-Dp=\"a b\"", "c"}},
    {"\"abc\"def", {"abc\"de"}},
    {"a\tb", {"a\tb"}},
    {"", {}},
    {nullptr, {}},
    // An unclosed quote keeps the spaces together; the trailing space then
    // suppresses the last token.
    {"\"a b ", {}},
    {"a \"", {"a", ""}},
    {"\"", {""}},
    {"\"\" x", {"", "x"}},
    {"a\\\"b c", {"a\\\"b c"}},
};

TEST(SplitCommandLine, ExamplesWithoutReservedSlot) {
  for (const SplitCase& c : kSplitCases) {
    EXPECT_EQ(Split(c.text, false), c.tokens) << "text: [" << (c.text ? c.text : "(null)") << "]";
  }
}

// Each expectation is the same token list with the null reserved slot in front.
TEST(SplitCommandLine, ExamplesWithReservedSlot) {
  for (const SplitCase& c : kSplitCases) {
    Tokens expected{std::nullopt};
    expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(Split(c.text, true), expected) << "text: [" << (c.text ? c.text : "(null)") << "]";
  }
}

// The arguments start after the program's name and its blanks, whatever
// byte they start with: a first argument in UTF-8 (or accented in
// Windows-1252) is not taken for blanks.
TEST(SkipProgramName, LeavesEveryArgumentByte) {
  struct Case {
    const char* commandLine;
    const char* arguments;
  };
  // The name ends at its closing quote even with no blank after it. An unclosed quote uses up the
  // whole line. Then spaces and tabs are skipped, and bytes of 0x80 or above are never taken for
  // blanks.
  const Case cases[] = {
      {"app.exe", ""},
      {"app.exe a b", "a b"},
      {"\"C:\\Program Files\\app.exe\" a", "a"},
      {"\"C:\\\xD0\x9F\xD0\xB0\\app.exe\"  \t \xCE\xB1\xCE\xB2 \xE4\xB8\xAD", "\xCE\xB1\xCE\xB2 \xE4\xB8\xAD"},
      {"app.exe \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"app.exe\t\xF1" "and\xFA", "\xF1" "and\xFA"},
      {"\"app.exe\"x y", "x y"},
      {"\"unterminated", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(SkipProgramName(c.commandLine), c.arguments) << c.commandLine;
  // A null command line still yields an empty string, not null.
  EXPECT_STREQ(SkipProgramName(nullptr), "");
}

// What reaches the runtime as its options: the split tokens without the
// empty ones, in order; the reserved slot stays.
TEST(DropEmptyArguments, LeavesOutEmptyTokensOnly) {
  // Both splitters' outputs are compacted in place. The reserved slot is a null pointer, not an
  // empty string, so it stays at index 0.
  for (const SplitCase& c : kSplitCases) {
    for (bool reserveFirst : {false, true}) {
      int count = 0;
      char** vector = nullptr;
      SplitCommandLine(c.text, &count, &vector, reserveFirst);
      // The count shrinks to the kept tokens, and that shorter count is what FreeArguments
      // receives.
      count = DropEmptyArguments(count, vector);
      Tokens expected;
      if (reserveFirst) expected.push_back(std::nullopt);
      for (const auto& token : c.tokens) {
        if (!token->empty()) expected.push_back(token);
      }
      Tokens kept;
      for (int i = 0; i < count; ++i) {
        kept.push_back(vector[i] == nullptr ? std::nullopt : std::optional<std::string>(vector[i]));
      }
      EXPECT_EQ(kept, expected) << "text: [" << (c.text ? c.text : "(null)") << "] reserved: " << reserveFirst;
      FreeArguments(count, vector);
    }
  }
  const char* doubled = "-Xmx64m  -ea   \"-Dt=a b\"  ";
  int count = 0;
  char** vector = nullptr;
  SplitCommandLine(doubled, &count, &vector, false);
  // Three tokens remain from a line with doubled and trailing spaces. The quoted option loses its
  // quotes because the quote opens the token, and the slot after the last kept token is null.
  ASSERT_EQ(DropEmptyArguments(count, vector), 3);
  EXPECT_STREQ(vector[0], "-Xmx64m");
  EXPECT_STREQ(vector[1], "-ea");
  EXPECT_STREQ(vector[2], "-Dt=a b");
  EXPECT_EQ(vector[3], nullptr);
  FreeArguments(3, vector);
}

// Every third piece is a lone quote, so quoting switches on and off thousands of times. The count
// includes the reserved slot, so more than one means at least one token came through.
TEST(SplitCommandLine, LongHostileTextSplitsWithoutOverrun) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += (i % 3 == 0) ? "\" " : "x ";
  int count = 0;
  char** vector = nullptr;
  SplitCommandLine(text.c_str(), &count, &vector, true);
  EXPECT_GT(count, 1);
  FreeArguments(count, vector);
}

// The C runtime's rule, with the examples its documentation gives (the last
// one as its rules since 2008 read it) and the edges around them.
const SplitCase kWindowsCases[] = {
    {R"("a b c" d e)", {"a b c", "d", "e"}},
    {R"("ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
    {R"(a\\\b d"e f"g h)", {"a\\\\\\b", "de fg", "h"}},
    {R"(a\\\"b c d)", {"a\\\"b", "c", "d"}},
    {R"(a\\\\"b c" d e)", {"a\\\\b c", "d", "e"}},
    {R"(a"b"" c d)", {"ab\" c d"}},
    {R"("x\"y" z)", {"x\"y", "z"}},
    {"", {}},
    {nullptr, {}},
    {" \t ", {}},
    {"\t a\t\tb  ", {"a", "b"}},
    {R"("")", {""}},
    {R"(a "" b)", {"a", "", "b"}},
    {R"("""")", {"\""}},
    {R"("""""")", {"\"\""}},
    {R"(a""b)", {"ab"}},
    {R"("a)", {"a"}},
    {R"("a b)", {"a b"}},
    {R"(a\)", {"a\\"}},
    {R"(a\\ b)", {"a\\\\", "b"}},
    {R"(\"a)", {"\"a"}},
    {R"(\\"a b")", {"\\a b"}},
    {R"(C:\Program Files\x)", {"C:\\Program", "Files\\x"}},
    {R"("C:\Program Files\\" y)", {"C:\\Program Files\\", "y"}},
    {"\"a\tb\"\tc", {"a\tb", "c"}},
    {"\xC3\xA9 \"\xE4\xB8\xAD \xA0\"", {"\xC3\xA9", "\xE4\xB8\xAD \xA0"}},
    {"\xA0\x22 \x5C", {"\xA0 \\"}},
};

// Spaces and tabs separate tokens. 2n backslashes before a quote give n backslashes, and 2n+1 give
// n backslashes plus a literal quote; backslashes before anything else stay as written. For
// example, a\\\\"b c" gives a\\b c.
TEST(SplitWindowsArguments, FollowsTheCRuntimeRule) {
  for (const SplitCase& c : kWindowsCases) {
    const char* shown = c.text ? c.text : "(null)";
    EXPECT_EQ(Split(c.text, false, SplitWindowsArguments), c.tokens) << "text: [" << shown << "]";
    Tokens reserved{std::nullopt};
    reserved.insert(reserved.end(), c.tokens.begin(), c.tokens.end());
    EXPECT_EQ(Split(c.text, true, SplitWindowsArguments), reserved) << "text: [" << shown << "]";
  }
}

// list is taken by value, so NextToken can write terminators into its own copy. The same text is
// passed on every call and the cursor carries the position between calls.
std::vector<std::string> Walk(std::string list) {
  std::vector<std::string> tokens;
  char* cursor = nullptr;
  while (char* token = NextToken(list.data(), ";", &cursor)) tokens.push_back(token);
  EXPECT_EQ(cursor, nullptr);
  return tokens;
}

// Separators in a row, and separators at either end, produce no empty tokens.
TEST(NextToken, SkipsEmptyTokensAndEndsWithNull) {
  EXPECT_EQ(Walk("a;;b;"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Walk(";;"), std::vector<std::string>{});
  EXPECT_EQ(Walk("x"), std::vector<std::string>{"x"});
  EXPECT_EQ(Walk(""), std::vector<std::string>{});
  EXPECT_EQ(Walk(";C:\\a b;lib"), (std::vector<std::string>{"C:\\a b", "lib"}));
}

TEST(NextToken, NullTextGivesNull) {
  // The marker value shows that the cursor is reset even when there is no text at all.
  char* cursor = reinterpret_cast<char*>(1);
  EXPECT_EQ(NextToken(nullptr, ";", &cursor), nullptr);
  EXPECT_EQ(cursor, nullptr);
}

TEST(NextToken, UsedUpListReturnsNullAndResetsTheCursor) {
  std::string list = "x";
  char* cursor = nullptr;
  EXPECT_STREQ(NextToken(list.data(), ";", &cursor), "x");
  // The list is passed again, but the cursor set by the first call takes precedence, so the
  // exhausted list gives null instead of "x" again.
  EXPECT_EQ(NextToken(list.data(), ";", &cursor), nullptr);
  EXPECT_EQ(cursor, nullptr);
}

}  // namespace
