/*
 * Builds the text of the troubleshooting log: timestamped entries, and option lists with secret
 * values masked. AppendLogLine writes the elapsed time as a prefix and indents each continuation
 * line by that prefix's width. IsSecretName splits a name into words with StartsWord and tests
 * each word with IsSecretWord. AppendMaskedOptions cuts options at unquoted spaces and hands each
 * piece to AppendMaskedOption, which calls IsSecretName to decide whether to hide the value.
 */
#include "base/log_text.h"

#include <cstring>

#include "base/number_text.h"

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return IsLower(c) || IsUpper(c); }

// True when a word starts between name[i - 1] and name[i], both letters or
// digits.
bool StartsWord(std::string_view name, std::size_t i) {
  char before = name[i - 1];
  char here = name[i];
  if (IsDigit(before) != IsDigit(here)) return true;
  if (IsUpper(here) && IsLower(before)) return true;
  return IsUpper(before) && IsUpper(here) && i + 1 < name.size() && IsLower(name[i + 1]);
}

bool IsSecretWord(std::string_view word) {
  static const char* const kSecretWords[] = {"password", "passwd", "pwd", "secret", "token", "key"};
  for (const char* secret : kSecretWords) {
    std::size_t length = std::strlen(secret);
    // A word must have the secret's length, or one more when it ends in s or S; OR with 0x20
    // lowercases ASCII letters for the comparison.
    if (word.size() != length && !(word.size() == length + 1 && (word.back() | 0x20) == 's')) continue;
    std::size_t i = 0;
    while (i < length && (word[i] | 0x20) == secret[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

}  // namespace

void AppendLogLine(TextBuffer* log, std::uint64_t elapsedTicks, std::uint64_t ticksPerSecond, const char* text) {
  std::uint64_t microseconds = 0;
  if (ticksPerSecond != 0) {
    std::uint64_t ticks;
    std::uint64_t seconds = DivideWithRemainder(elapsedTicks, ticksPerSecond, &ticks);
    // Whole seconds and the remaining ticks are converted separately, so that the multiplication
    // by a million applies only to a remainder below ticksPerSecond: 3500 ticks at 1000 per second
    // give 3 s and 500 ticks, that is 3500000 microseconds.
    microseconds = seconds * 1000000 + DivideWithRemainder(ticks * 1000000, ticksPerSecond, &ticks);
  }
  std::uint32_t before = log->length;
  std::uint64_t fraction;
  std::uint64_t milliseconds = DivideWithRemainder(microseconds, 1000, &fraction);
  AppendText(log, "[");
  // 12345 microseconds give "[     12.345 ms] ": 12 padded to 7 places with spaces and 345 to 3
  // digits.
  AppendDecimal(log, milliseconds, 7, ' ');
  AppendText(log, ".");
  AppendDecimal(log, fraction, 3);
  AppendText(log, " ms] ");
  std::size_t prefix = log->length - before;

  const char* line = text != nullptr ? text : "";
  std::size_t end = std::strlen(line);
  while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
  for (;;) {
    std::size_t length = std::strcspn(line, "\r\n");
    if (length > end) length = end;
    AppendText(log, line, length);
    if (length == end) break;
    // One break: CR LF, LF or CR.
    std::size_t skip = line[length] == '\r' && line[length + 1] == '\n' ? 2 : 1;
    line += length + skip;
    end -= length + skip;
    AppendText(log, "\r\n");
    for (std::size_t i = 0; i < prefix; ++i) AppendText(log, " ", 1);
  }
  AppendText(log, "\r\n");
}

bool IsSecretName(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    if (!IsLetter(name[i]) && !IsDigit(name[i])) {
      ++i;
      continue;
    }
    std::size_t start = i++;
    while (i < name.size() && (IsLetter(name[i]) || IsDigit(name[i])) && !StartsWord(name, i)) ++i;
    if (IsSecretWord(name.substr(start, i - start))) return true;
  }
  return false;
}

namespace {

// Appends option with the value of a secret hidden.
void AppendMaskedOption(TextBuffer* out, std::string_view option) {
  std::string_view body = option;
  std::size_t quoted = !body.empty() && body.front() == '"' ? 1 : 0;
  body.remove_prefix(quoted);
  std::size_t dashes = 0;
  while (dashes < body.size() && body[dashes] == '-') ++dashes;
  std::size_t equals = body.find('=');
  // Only a single dash followed by D and an equals sign skips the D; "--Dname=x" keeps the D in
  // the name.
  std::size_t nameStart = equals != std::string_view::npos && dashes == 1 && body[1] == 'D' ? 2 : dashes;
  std::size_t kept = quoted + equals + 1;
  std::string_view value = option.substr(kept < option.size() ? kept : option.size());
  if (dashes == 0 || equals == std::string_view::npos || nameStart >= equals ||
      !IsSecretName(body.substr(nameStart, equals - nameStart)) || value.empty() || (quoted && value == "\"")) {
    AppendText(out, option.data(), option.size());
    return;
  }
  AppendText(out, option.data(), kept);
  AppendText(out, "***");
  // A quote stays open or closed at the end as it was, and the spaces that
  // end an unclosed quote stay, so that an option text still cuts where it
  // did (SplitCommandLine drops a last option that ends in a space).
  std::size_t quotes = 0;
  for (char c : value) quotes += c == '"';
  if (quotes % 2 != 0) AppendText(out, "\"");
  std::size_t spaces = value.size();
  while (spaces > 0 && value[spaces - 1] == ' ') --spaces;
  // A value made only of spaces keeps all of them; otherwise only its trailing spaces are counted.
  spaces = spaces == 0 ? value.size() : value.size() - spaces;
  while (spaces-- > 0) AppendText(out, " ");
}

}  // namespace

void AppendMaskedOptions(TextBuffer* out, std::string_view options) {
  std::size_t i = 0;
  while (i < options.size()) {
    std::size_t start = i;
    bool quoted = false;
    // A space becomes a piece of its own and is copied unchanged, so runs of separators stay as
    // they were.
    if (options[i] == ' ') {
      ++i;
    } else {
      for (; i < options.size() && (quoted || options[i] != ' '); ++i) {
        if (options[i] == '"') quoted = !quoted;
      }
    }
    AppendMaskedOption(out, options.substr(start, i - start));
  }
}
