// The restart rules on text from the environment (the restart history a
// parent process or anyone else left) and from the configuration (the list
// of exit codes). The first byte chooses:
//   even: the next four bytes are the time now (little-endian seconds), the
//         rest a history: it parses as the format's plain reading says, and
//         a decision on it writes a history that parses again, holds at most
//         the allowed restarts, all within the window, now last.
//   odd:  the rest is a list of exit codes: a list read, written out again
//         as signed numbers, reads as the same codes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/restart_rules.h"

namespace {

// The format read plainly: at most the allowed number of decimal numbers,
// each at most now, separated by single commas, within the length limit.
bool ReadHistoryPlainly(const std::string& text, std::uint32_t now, std::vector<std::uint32_t>* times) {
  times->clear();
  if (text.empty()) return true;
  if (text.size() > kMaxRestartsInWindow * 11 - 1) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    std::string entry = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos) return false;
    std::size_t first = entry.find_first_not_of('0');
    std::string digits = first == std::string::npos ? "0" : entry.substr(first);
    if (digits.size() > 10) return false;
    if (digits.size() == 10 && digits > "4294967295") return false;
    std::uint64_t value = std::strtoull(digits.c_str(), nullptr, 10);
    if (value > now) return false;
    times->push_back(static_cast<std::uint32_t>(value));
    if (times->size() > kMaxRestartsInWindow) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

void CheckHistory(const std::string& text, std::uint32_t now) {
  RestartTimes parsed = {{1}, 1};
  bool valid = ParseRestartHistory(text, now, &parsed);
  std::vector<std::uint32_t> times(parsed.at, parsed.at + parsed.count);
  std::vector<std::uint32_t> expected;
  if (valid != ReadHistoryPlainly(text, now, &expected)) std::abort();
  if (!valid) expected.clear();
  if (times != expected) std::abort();

  std::size_t recent = 0;
  for (std::uint32_t time : times) recent += now - time < kRestartWindowSeconds ? 1 : 0;
  RestartDecision decision = DecideRestart(true, 3, text, now);
  if (decision.restart != (recent < kMaxRestartsInWindow)) std::abort();
  TextBuffer say = {};
  AppendRestartExplanation(&say, decision);
  if (say.length == 0) std::abort();
  FreeTextBuffer(&say);
  if (!decision.restart) {
    if (decision.history[0] != '\0') std::abort();
    return;
  }
  RestartTimes parsedWritten;
  if (!ParseRestartHistory(decision.history, now, &parsedWritten)) std::abort();
  std::vector<std::uint32_t> written(parsedWritten.at, parsedWritten.at + parsedWritten.count);
  if (written.size() != recent + 1 || written.back() != now) std::abort();
  for (std::uint32_t time : written) {
    if (now - time >= kRestartWindowSeconds) std::abort();
  }
  if (DecideRestart(false, 4, text, now).restart) std::abort();
}

void CheckExitCodes(std::string_view text) {
  std::vector<std::uint32_t> codes{1};
  if (!ParseExitCodeList(text, &codes)) {
    if (!codes.empty()) std::abort();
    return;
  }
  std::size_t commas = 0;
  for (char c : text) commas += c == ',' ? 1 : 0;
  if (codes.size() != (codes.empty() ? 0 : commas + 1)) std::abort();
  std::string written;
  for (std::uint32_t code : codes) {
    if (!written.empty()) written += ',';
    written += std::to_string(static_cast<std::int32_t>(code));
  }
  std::vector<std::uint32_t> again;
  if (!ParseExitCodeList(written, &again) || again != codes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) != 0) {
    CheckExitCodes(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
  }
  if (size < 5) return 0;
  std::uint32_t now = data[1] | data[2] << 8 | data[3] << 16 | static_cast<std::uint32_t>(data[4]) << 24;
  CheckHistory(std::string(reinterpret_cast<const char*>(data + 5), size - 5), now);
  return 0;
}
