#include "base/log_text.h"

#include <algorithm>
#include <cstring>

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
    if (word.size() != length && !(word.size() == length + 1 && (word.back() | 0x20) == 's')) continue;
    std::size_t i = 0;
    while (i < length && (word[i] | 0x20) == secret[i]) ++i;
    if (i == length) return true;
  }
  return false;
}

// Appends the digits of value, right-aligned in width characters.
void AppendNumber(TextBuffer* log, std::uint64_t value, std::size_t width, char pad) {
  char digits[24];
  std::size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (sizeof digits - at < width) digits[--at] = pad;
  AppendText(log, digits + at, sizeof digits - at);
}

}  // namespace

void AppendLogLine(TextBuffer* log, std::uint64_t elapsedTicks, std::uint64_t ticksPerSecond, const char* text) {
  std::uint64_t microseconds = 0;
  if (ticksPerSecond != 0) {
    microseconds = elapsedTicks / ticksPerSecond * 1000000 + elapsedTicks % ticksPerSecond * 1000000 / ticksPerSecond;
  }
  std::uint32_t before = log->length;
  AppendText(log, "[");
  AppendNumber(log, microseconds / 1000, 7, ' ');
  AppendText(log, ".");
  AppendNumber(log, microseconds % 1000, 3, '0');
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

std::string MaskSecretOption(std::string_view option) {
  std::string_view body = option;
  bool startsQuoted = !body.empty() && body.front() == '"';
  if (startsQuoted) body.remove_prefix(1);
  std::size_t dashes = 0;
  while (dashes < body.size() && body[dashes] == '-') ++dashes;
  std::size_t equals = body.find('=');
  if (dashes == 0 || equals == std::string_view::npos) return std::string(option);
  std::size_t nameStart = dashes == 1 && body[1] == 'D' ? 2 : dashes;
  if (nameStart >= equals || !IsSecretName(body.substr(nameStart, equals - nameStart))) return std::string(option);
  std::size_t kept = (startsQuoted ? 1 : 0) + equals + 1;
  std::string_view value = option.substr(kept);
  if (value.empty() || (startsQuoted && value == "\"")) return std::string(option);
  // A quote stays open or closed at the end as it was, and the spaces that
  // end an unclosed quote stay, so that an option text still cuts where it
  // did (SplitCommandLine drops a last option that ends in a space).
  auto quotes = [](std::string_view text) { return std::count(text.begin(), text.end(), '"'); };
  std::string masked(option.substr(0, kept));
  masked += "***";
  if (quotes(masked) % 2 != quotes(option) % 2) masked += '"';
  std::size_t lastNotSpace = value.find_last_not_of(' ');
  masked.append(lastNotSpace == std::string_view::npos ? value.size() : value.size() - lastNotSpace - 1, ' ');
  return masked;
}

std::string MaskSecretOptions(std::string_view options) {
  std::string masked;
  std::size_t i = 0;
  while (i < options.size()) {
    if (options[i] == ' ') {
      masked += ' ';
      ++i;
      continue;
    }
    std::size_t start = i;
    bool quoted = false;
    for (; i < options.size() && (quoted || options[i] != ' '); ++i) {
      if (options[i] == '"') quoted = !quoted;
    }
    masked += MaskSecretOption(options.substr(start, i - start));
  }
  return masked;
}
