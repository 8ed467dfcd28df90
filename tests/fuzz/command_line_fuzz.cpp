// The launcher's command-line splitting and its ';'-list tokenizer, on any
// text. The first byte chooses: its low bit reserves the first slot, its
// second bit walks the rest of the input as a list whose delimiters are the
// text before the first '|'. Each result must equal what the rule gives when
// the text is cut another way: at every space outside quotes. The same text
// is also split by the C runtime's rule (SplitWindowsArguments), whose
// arguments, quoted back as that rule reads them, must split into the same
// arguments again. Masking the secrets of the text as an option text keeps
// its options where they were.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/log_text.h"

namespace {

// The splitting rule told as segments: the text without its leading spaces
// is cut at every space outside double quotes. The last segment counts only
// when the text does not end in a space (quoted or not); a segment that
// starts with a double quote loses its first and last character.
std::vector<std::string> SplitBySegments(const std::string& text) {
  std::vector<std::string> tokens;
  if (text.empty()) return tokens;
  std::size_t start = text.find_first_not_of(' ');
  std::string rest = start == std::string::npos ? std::string() : text.substr(start);
  std::vector<std::string> segments;
  std::string segment;
  bool quoted = false;
  for (char c : rest) {
    if (c == ' ' && !quoted) {
      segments.push_back(segment);
      segment.clear();
      continue;
    }
    if (c == '"') quoted = !quoted;
    segment += c;
  }
  if (rest.empty() || rest.back() != ' ') segments.push_back(segment);
  for (std::string& s : segments) {
    if (!s.empty() && s[0] == '"') s = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
    tokens.push_back(s);
  }
  return tokens;
}

void CheckSplit(const char* text, bool reserveFirst) {
  int count = -1;
  char** vector = reinterpret_cast<char**>(1);
  SplitCommandLine(text, &count, &vector, reserveFirst);
  std::vector<std::string> expected = SplitBySegments(text ? text : "");
  std::size_t first = reserveFirst ? 1 : 0;
  if (count < 0 || static_cast<std::size_t>(count) != expected.size() + first) std::abort();
  if ((count == 0) != (vector == nullptr)) std::abort();
  if (reserveFirst && vector[0] != nullptr) std::abort();
  std::size_t textLength = text ? std::strlen(text) : 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const char* token = vector[first + i];
    if (token == nullptr || std::strlen(token) > textLength || expected[i] != token) std::abort();
  }
  // Without quotes the tokens are the text's pieces: joined with single
  // spaces they give back the text after its leading spaces, less one
  // trailing space.
  std::string whole = text ? text : "";
  if (whole.find('"') == std::string::npos) {
    std::size_t start = whole.find_first_not_of(' ');
    std::string rest = start == std::string::npos ? std::string() : whole.substr(start);
    if (!rest.empty() && rest.back() == ' ') rest.pop_back();
    std::string joined;
    for (std::size_t i = first; i < static_cast<std::size_t>(count); ++i)
      joined += (i > first ? " " : "") + std::string(vector[i]);
    if (joined != rest) std::abort();
  }
  FreeArguments(count, vector);
}

// One argument written so that the C runtime's rule reads it back: bare
// when nothing in it needs quotes, else quoted with each backslash run before
// a quote (or before the closing quote) doubled and each quote escaped.
std::string QuoteWindowsArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

std::vector<std::string> SplitWindows(const char* text, bool reserveFirst) {
  int count = -1;
  char** vector = reinterpret_cast<char**>(1);
  SplitWindowsArguments(text, &count, &vector, reserveFirst);
  std::size_t first = reserveFirst ? 1 : 0;
  if (count < 0 || static_cast<std::size_t>(count) < first || (count == 0) != (vector == nullptr)) std::abort();
  if (reserveFirst && vector[0] != nullptr) std::abort();
  std::size_t textLength = text ? std::strlen(text) : 0;
  std::vector<std::string> arguments;
  for (std::size_t i = first; i < static_cast<std::size_t>(count); ++i) {
    if (vector[i] == nullptr || std::strlen(vector[i]) > textLength) std::abort();
    arguments.push_back(vector[i]);
  }
  FreeArguments(count, vector);
  return arguments;
}

void CheckWindowsSplit(const char* text, bool reserveFirst) {
  std::vector<std::string> arguments = SplitWindows(text, reserveFirst);
  std::string written;
  for (const std::string& argument : arguments) {
    if (!written.empty()) written += ' ';
    written += QuoteWindowsArgument(argument);
  }
  if (SplitWindows(written.c_str(), !reserveFirst) != arguments) std::abort();
  // Without quotes or backslashes the arguments are the runs between blanks.
  std::string whole = text ? text : "";
  if (whole.find_first_of("\"\\") == std::string::npos) {
    std::vector<std::string> runs;
    std::size_t at = 0;
    while ((at = whole.find_first_not_of(" \t", at)) != std::string::npos) {
      std::size_t end = std::min(whole.find_first_of(" \t", at), whole.size());
      runs.push_back(whole.substr(at, end - at));
      at = end;
    }
    if (runs != arguments) std::abort();
  }
}

int CountTokens(const std::string& text) {
  int count = 0;
  char** vector = nullptr;
  SplitCommandLine(text.c_str(), &count, &vector, false);
  FreeArguments(count, vector);
  return count;
}

std::string Masked(const std::string& text) {
  TextBuffer buffer{};
  AppendMaskedOptions(&buffer, text);
  std::string masked = buffer.data != nullptr ? buffer.data : "";
  FreeTextBuffer(&buffer);
  return masked;
}

void CheckMasking(const std::string& text) {
  std::string masked = Masked(text);
  if (CountTokens(masked) != CountTokens(text) || Masked(masked) != masked) std::abort();
  if (text.find('=') == std::string::npos && masked != text) std::abort();
}

void CheckTokens(std::string list, const std::string& delimiters) {
  std::vector<std::string> expected;
  std::string token;
  for (char c : list) {
    if (delimiters.find(c) != std::string::npos) {
      if (!token.empty()) expected.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) expected.push_back(token);

  std::vector<std::string> walked;
  char* cursor = nullptr;
  char* begin = list.data();
  char* end = begin + list.size();
  while (char* next = NextToken(begin, delimiters.c_str(), &cursor)) {
    if (next < begin || next >= end || walked.size() > list.size()) std::abort();
    walked.push_back(next);
  }
  if (cursor != nullptr || walked != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    CheckSplit(nullptr, false);
    CheckSplit(nullptr, true);
    CheckWindowsSplit(nullptr, false);
    return 0;
  }
  unsigned choice = data[0];
  // The text ends at its first zero byte, as a command line does.
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));
  if ((choice & 2) == 0) {
    CheckSplit(text.c_str(), (choice & 1) != 0);
    CheckWindowsSplit(text.c_str(), (choice & 1) != 0);
    CheckMasking(text);
    return 0;
  }
  std::size_t bar = text.find('|');
  std::string delimiters = bar == std::string::npos ? std::string(";") : text.substr(0, bar);
  CheckTokens(bar == std::string::npos ? text : text.substr(bar + 1), delimiters);
  return 0;
}
