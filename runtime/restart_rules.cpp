/*
 * Parses the stored list of restart exit codes and the restart history, and decides whether a run
 * is restarted. ParseExitCodeList gathers codes through VisitExitCodes, which splits on commas and
 * reads each entry with ParseExitCode over ReadNumber. DecideRestart reads the history with
 * ParseRestartHistory, drops times older than the window and, under the limit, writes the new
 * history with now appended. AppendRestartExplanation turns the decision into one log line.
 */
#include "runtime/restart_rules.h"

#include "base/number_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at the start of text into value, stopping before the
// first other character; false when there is none or the value passes limit.
bool ReadNumber(std::string_view* text, std::uint64_t limit, std::uint64_t* value) {
  std::size_t i = 0;
  std::uint64_t number = 0;
  for (; i < text->size() && IsDigit((*text)[i]); ++i) {
    number = number * 10 + static_cast<std::uint64_t>((*text)[i] - '0');
    // Checked on every digit, so number is at most limit (at most 0xFFFFFFFF) before the next
    // multiply and never overflows 64 bits.
    if (number > limit) return false;
  }
  // No digits at all fails and leaves text untouched.
  if (i == 0) return false;
  text->remove_prefix(i);
  *value = number;
  return true;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool ParseExitCode(std::string_view entry, std::uint32_t* code) {
  entry = TrimSpaces(entry);
  bool negative = !entry.empty() && entry.front() == '-';
  if (negative) entry.remove_prefix(1);
  std::uint64_t value = 0;
  // A minus sign allows up to 0x80000000, so "-2147483648" fits; "-1" reads 1 and 0 - 1 wraps to
  // 0xFFFFFFFF. Any character left after the digits, such as "3x", fails.
  if (!ReadNumber(&entry, negative ? 0x80000000u : 0xFFFFFFFFu, &value) || !entry.empty()) return false;
  *code = static_cast<std::uint32_t>(negative ? 0 - value : value);
  return true;
}

}  // namespace

bool VisitExitCodes(std::string_view text, void (*visit)(std::uint32_t code, void* context), void* context) {
  // Only an all-space text is an empty list; "3," still fails on its empty last entry.
  if (TrimSpaces(text).empty()) return true;
  for (;;) {
    std::size_t comma = text.find(',');
    std::uint32_t code = 0;
    // With no comma left, substr(0, npos) takes the rest of the text.
    if (!ParseExitCode(text.substr(0, comma), &code)) return false;
    visit(code, context);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

bool ParseExitCodeList(std::string_view text, std::vector<std::uint32_t>* codes) {
  codes->clear();
  auto add = [](std::uint32_t code, void* list) { static_cast<std::vector<std::uint32_t>*>(list)->push_back(code); };
  if (VisitExitCodes(text, add, codes)) return true;
  // Emptied again, since codes before the faulty entry were already pushed.
  codes->clear();
  return false;
}

bool ParseRestartHistory(std::string_view text, std::uint32_t now, RestartTimes* times) {
  times->count = 0;
  // An over-long text is refused before any number is read.
  if (text.size() > kMaxHistoryLength) return false;
  while (!text.empty()) {
    std::uint64_t time = 0;
    // Fails on a sixth number, a time above now, a separator other than a comma, or a trailing
    // comma ("4711,"), where text.size() is 1.
    if (times->count == kMaxRestartsInWindow || !ReadNumber(&text, now, &time) ||
        (!text.empty() && (text.front() != ',' || text.size() == 1))) {
      times->count = 0;
      return false;
    }
    times->at[times->count++] = static_cast<std::uint32_t>(time);
    if (!text.empty()) text.remove_prefix(1);
  }
  return true;
}

RestartDecision DecideRestart(bool listed, std::uint32_t exitCode, std::string_view history, std::uint32_t now) {
  RestartDecision decision = {};
  decision.exitCode = exitCode;
  decision.listed = listed;
  if (!listed) return decision;
  RestartTimes times;
  // An unreadable history leaves times.count at 0, so the decision goes on as with no history.
  decision.historyUnreadable = !ParseRestartHistory(history, now, &times);
  // Restarts that left the window are dropped.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < times.count; ++i) {
    // Parsed times are at most now, so the subtraction is the age: with now 100, time 30 (age 70)
    // is dropped and 50 (age 50) kept.
    if (now - times.at[i] < kRestartWindowSeconds) times.at[kept++] = times.at[i];
  }
  decision.restarts = static_cast<std::uint32_t>(kept);
  // At the limit, restart stays false and history stays empty.
  if (kept >= kMaxRestartsInWindow) return decision;
  times.at[kept++] = now;
  decision.restarts = static_cast<std::uint32_t>(kept);
  char* out = decision.history;
  // At most five 10-digit times and four commas: 54 characters, kMaxHistoryLength, plus the
  // terminator.
  for (std::size_t i = 0; i < kept; ++i) {
    if (i != 0) *out++ = ',';
    char digits[kDecimalSize];
    const char* number = Decimal(times.at[i], digits);
    while (*number != '\0') *out++ = *number++;
  }
  *out = '\0';
  decision.restart = true;
  return decision;
}

void AppendRestartExplanation(TextBuffer* say, const RestartDecision& decision) {
  AppendText(say, "exit code ");
  if (static_cast<std::int32_t>(decision.exitCode) < 0) AppendText(say, "-");
  // Shown signed: 0xFFFFFFFF prints as "-1", and 0x80000000 as "-2147483648" through the wrapped
  // subtraction.
  std::uint32_t magnitude = static_cast<std::int32_t>(decision.exitCode) < 0 ? 0 - decision.exitCode : decision.exitCode;
  AppendDecimal(say, magnitude);
  if (!decision.listed) {
    AppendText(say, " is not in restart-exit-codes: no restart");
    return;
  }
  AppendText(say, " is in restart-exit-codes");
  if (decision.historyUnreadable) AppendText(say, " (restart history unreadable, taken as none)");
  if (!decision.restart) {
    AppendText(say, ", but ");
    AppendDecimal(say, decision.restarts);
    AppendText(say, " restarts within 60 s already: no restart");
    return;
  }
  AppendText(say, ": restart ");
  AppendDecimal(say, decision.restarts);
  AppendText(say, " of at most 5 within 60 s");
  static_assert(kMaxRestartsInWindow == 5 && kRestartWindowSeconds == 60, "the texts above name the limits");
}
