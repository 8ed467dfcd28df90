#include "runtime/restart_rules.h"

#include <algorithm>
#include <iterator>

namespace {

// The longest history written: kMaxRestartsInWindow times of 10 digits and
// the commas between them.
constexpr std::size_t kMaxHistoryLength = kMaxRestartsInWindow * 11 - 1;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at the start of text into value, stopping before the
// first other character; false when there is none or the value passes limit.
bool ReadNumber(std::string_view* text, std::uint64_t limit, std::uint64_t* value) {
  std::size_t i = 0;
  std::uint64_t number = 0;
  for (; i < text->size() && IsDigit((*text)[i]); ++i) {
    number = number * 10 + static_cast<std::uint64_t>((*text)[i] - '0');
    if (number > limit) return false;
  }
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
  if (!ReadNumber(&entry, negative ? 0x80000000u : 0xFFFFFFFFu, &value) || !entry.empty()) return false;
  *code = static_cast<std::uint32_t>(negative ? 0 - value : value);
  return true;
}

std::string SignedText(std::uint32_t code) { return std::to_string(static_cast<std::int32_t>(code)); }

}  // namespace

bool ParseExitCodeList(std::string_view text, std::vector<std::uint32_t>* codes) {
  codes->clear();
  if (TrimSpaces(text).empty()) return true;
  for (;;) {
    std::size_t comma = text.find(',');
    std::uint32_t code = 0;
    if (!ParseExitCode(text.substr(0, comma), &code)) {
      codes->clear();
      return false;
    }
    codes->push_back(code);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

bool ParseRestartHistory(std::string_view text, std::uint32_t now, std::vector<std::uint32_t>* times) {
  times->clear();
  if (text.size() > kMaxHistoryLength) return false;
  while (!text.empty()) {
    std::uint64_t time = 0;
    if (times->size() == kMaxRestartsInWindow || !ReadNumber(&text, now, &time) ||
        (!text.empty() && (text.front() != ',' || text.size() == 1))) {
      times->clear();
      return false;
    }
    times->push_back(static_cast<std::uint32_t>(time));
    if (!text.empty()) text.remove_prefix(1);
  }
  return true;
}

RestartDecision DecideRestart(const std::vector<std::uint32_t>& codes, std::uint32_t exitCode,
                              std::string_view history, std::uint32_t now) {
  RestartDecision decision{false, {}, exitCode, false, false, 0};
  decision.listed = std::find(codes.begin(), codes.end(), exitCode) != codes.end();
  if (!decision.listed) return decision;
  std::vector<std::uint32_t> times;
  decision.historyUnreadable = !ParseRestartHistory(history, now, &times);
  times.erase(std::remove_if(times.begin(), times.end(),
                             [now](std::uint32_t time) { return now - time >= kRestartWindowSeconds; }),
              times.end());
  decision.restarts = times.size();
  if (times.size() >= kMaxRestartsInWindow) return decision;
  times.push_back(now);
  decision.restarts = times.size();
  for (std::uint32_t time : times) {
    if (!decision.history.empty()) decision.history += ',';
    char digits[10];
    char* first = std::end(digits);
    do {
      *--first = static_cast<char>('0' + time % 10);
      time /= 10;
    } while (time != 0);
    decision.history.append(first, std::end(digits));
  }
  decision.restart = true;
  return decision;
}

std::string ExplainRestart(const RestartDecision& decision) {
  std::string say = "exit code " + SignedText(decision.exitCode);
  if (!decision.listed) return say + " is not in restart-exit-codes: no restart";
  say += " is in restart-exit-codes";
  if (decision.historyUnreadable) say += " (restart history unreadable, taken as none)";
  std::string window = " within " + std::to_string(kRestartWindowSeconds) + " s";
  if (!decision.restart) {
    return say + ", but " + std::to_string(decision.restarts) + " restarts" + window + " already: no restart";
  }
  return say + ": restart " + std::to_string(decision.restarts) + " of at most " +
         std::to_string(kMaxRestartsInWindow) + window;
}
