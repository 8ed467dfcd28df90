/*
 * Tests the restart rules. ParseExitCodeList reads comma-separated 32-bit exit codes.
 * ParseRestartHistory reads the restart times a run passes on. DecideRestart joins whether the
 * exit code is listed, that history and the current time into a decision, a new history and an
 * explanation. The helpers turn times and explanations into plain values for comparison, and the
 * loop test feeds each decision's history into the next call, as successive runs would.
 */
#include "runtime/restart_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The times sit in the at array with count of them in use; copying that range lets EXPECT_EQ
// compare against a vector.
std::vector<std::uint32_t> Times(const RestartTimes& times) { return {times.at, times.at + times.count}; }

std::string Explanation(const RestartDecision& decision) {
  TextBuffer say = {};
  AppendRestartExplanation(&say, decision);
  // The buffer's data may still be null after appending, so an empty string stands in for it
  // before the buffer is freed.
  std::string text = say.data != nullptr ? say.data : "";
  FreeTextBuffer(&say);
  return text;
}

// A linear search; DecideRestart takes only its answer, not the list itself.
bool Listed(const std::vector<std::uint32_t>& codes, std::uint32_t code) {
  for (std::uint32_t listed : codes) {
    if (listed == code) return true;
  }
  return false;
}

TEST(ParseExitCodeList, ReadsFullThirtyTwoBitCodes) {
  struct Case {
    const char* text;
    bool valid;
    std::vector<std::uint32_t> codes;
  };
  // Codes wrap to 32 bits, so -1 is 0xFFFFFFFF and -1073741819 is 4294967296 - 1073741819 =
  // 3221225477, which is 0xC0000005; values outside -2^31 to 2^32-1, a '+', hex, empty items or
  // other separators fail.
  const Case cases[] = {
      {"3,17,-1", true, {3, 17, 0xFFFFFFFF}},
      {"", true, {}},
      {"  ", true, {}},
      {" 3 , 17 ", true, {3, 17}},
      {"0", true, {0}},
      {"-0", true, {0}},
      {"2147483647,-2147483648", true, {0x7FFFFFFF, 0x80000000}},
      {"4294967295,3221225477", true, {0xFFFFFFFF, 0xC0000005}},
      {"-1073741819", true, {0xC0000005}},
      {"4294967296", false, {}},
      {"-2147483649", false, {}},
      {"99999999999999999999999", false, {}},
      {"3,", false, {}},
      {",3", false, {}},
      {"3,,4", false, {}},
      {"+3", false, {}},
      {"3 4", false, {}},
      {"0x10", false, {}},
      {"-", false, {}},
      {"3;4", false, {}},
  };
  for (const Case& c : cases) {
    // Starts with 42, so each case shows the call clears the list, and a failed parse leaves it
    // empty rather than holding partial codes.
    std::vector<std::uint32_t> codes{42};
    EXPECT_EQ(ParseExitCodeList(c.text, &codes), c.valid) << "[" << c.text << "]";
    EXPECT_EQ(codes, c.codes) << "[" << c.text << "]";
  }
}

TEST(ParseRestartHistory, TakesOnlyWhatItWrites) {
  struct Case {
    std::string text;
    bool valid;
    std::vector<std::uint32_t> times;
  };
  // now is 5000: a later time fails, at most five times pass, and only bare digits joined by
  // single commas are read. 54 zeros pass but 55 fail, and an embedded NUL is refused rather than
  // ending the text.
  const Case cases[] = {
      {"", true, {}},
      {"4711", true, {4711}},
      {"4690,4700,4711", true, {4690, 4700, 4711}},
      {"1,2,3,4,5", true, {1, 2, 3, 4, 5}},
      {"1,2,3,4,5,6", false, {}},
      {"5000", true, {5000}},
      {"5001", false, {}},  // after now: from another boot or another clock
      {"4711,", false, {}},
      {",4711", false, {}},
      {"4711,,4712", false, {}},
      {" 4711", false, {}},
      {"4711 ", false, {}},
      {"-4711", false, {}},
      {"47a1", false, {}},
      {"4294967296", false, {}},
      {"18446744073709551616", false, {}},
      {std::string(54, '0'), true, {0}},
      {std::string(55, '0'), false, {}},
      {std::string("47\0" "11", 5), false, {}},
  };
  for (const Case& c : cases) {
    // Seeded with one time, so a failing or empty parse must bring the count back to zero.
    RestartTimes times = {{42}, 1};
    EXPECT_EQ(ParseRestartHistory(c.text, 5000, &times), c.valid) << "[" << c.text << "]";
    EXPECT_EQ(Times(times), c.times) << "[" << c.text << "]";
  }
}

TEST(DecideRestart, RestartsListedCodesAtMostFiveTimesAMinute) {
  const std::vector<std::uint32_t> codes{3, 17, 0xFFFFFFFF};
  struct Case {
    std::uint32_t exitCode;
    const char* history;
    bool restart;
    const char* newHistory;
    const char* explanation;
  };
  // now is 1000 throughout, and a past restart counts only while less than 60 s old: 941 (59 s)
  // counts and 940 (60 s) does not. The new history is the counted times plus 1000, or empty when
  // there is no restart. A history with a time after now, such as 2000, is read as none, and the
  // explanation prints 0xFFFFFFFF as -1.
  const Case cases[] = {
      {0, "", false, "", "exit code 0 is not in restart-exit-codes: no restart"},
      {4, "990", false, "", "exit code 4 is not in restart-exit-codes: no restart"},
      {3, "", true, "1000", "exit code 3 is in restart-exit-codes: restart 1 of at most 5 within 60 s"},
      {0xFFFFFFFF, "", true, "1000", "exit code -1 is in restart-exit-codes: restart 1 of at most 5 within 60 s"},
      {17, "950,990", true, "950,990,1000",
       "exit code 17 is in restart-exit-codes: restart 3 of at most 5 within 60 s"},
      {3, "941,942,943,944", true, "941,942,943,944,1000",
       "exit code 3 is in restart-exit-codes: restart 5 of at most 5 within 60 s"},
      {3, "941,942,943,944,945", false, "",
       "exit code 3 is in restart-exit-codes, but 5 restarts within 60 s already: no restart"},
      // Restarts 60 s ago or earlier no longer count, and are not passed on.
      {3, "900,940,941,942,943", true, "941,942,943,1000",
       "exit code 3 is in restart-exit-codes: restart 4 of at most 5 within 60 s"},
      {3, "1000,1000,1000,1000,1000", false, "",
       "exit code 3 is in restart-exit-codes, but 5 restarts within 60 s already: no restart"},
      {3, "941,942,x", true, "1000",
       "exit code 3 is in restart-exit-codes (restart history unreadable, taken as none): "
       "restart 1 of at most 5 within 60 s"},
      {3, "2000", true, "1000",
       "exit code 3 is in restart-exit-codes (restart history unreadable, taken as none): "
       "restart 1 of at most 5 within 60 s"},
  };
  for (const Case& c : cases) {
    // The code itself goes in too, since the explanation names it even when it is not listed.
    RestartDecision decision = DecideRestart(Listed(codes, c.exitCode), c.exitCode, c.history, 1000);
    EXPECT_EQ(decision.restart, c.restart) << c.exitCode << " [" << c.history << "]";
    EXPECT_STREQ(decision.history, c.newHistory) << c.exitCode << " [" << c.history << "]";
    EXPECT_EQ(Explanation(decision), c.explanation) << c.exitCode << " [" << c.history << "]";
  }
}

// Each new copy gets the history its parent wrote: an application that fails
// at once every time runs six times, then ends.
TEST(DecideRestart, StopsALoopOfQuickFailures) {
  std::string history;
  int runs = 1;
  // Runs are 2 s apart from 100: run 1 starts with no history, its decision and those at 102 to
  // 108 are restarts 1 to 5, and the decision at 110 finds five within 60 s and refuses, leaving
  // runs at 6.
  for (std::uint32_t now = 100;; now += 2, ++runs) {
    RestartDecision decision = DecideRestart(true, 3, history, now);
    if (!decision.restart) break;
    history = decision.history;
    // Bounds the loop, so decisions that always restart fail the test instead of hanging it.
    ASSERT_LT(runs, 100);
  }
  // At 168 even the newest restart, at 108, is exactly 60 s old, so none count any more.
  EXPECT_EQ(runs, 6);
  // A minute later it may start over.
  EXPECT_TRUE(DecideRestart(true, 3, history, 100 + 2 * 4 + 60).restart);
}

}  // namespace
