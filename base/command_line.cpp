/*
 * Splits command-line texts into malloc'ed argument vectors under two rules: a plain
 * space-and-quote rule and the C runtime's backslash-and-quote rule. Both splitters make two
 * passes over the text. The first pass counts the arguments, and the second allocates the slots
 * and copies each argument, so the two passes must agree on where arguments start and end.
 * SkipProgramName, DropEmptyArguments and FreeArguments work on those vectors, and NextToken cuts
 * a writable list in place across calls that share a cursor.
 */
#include "base/command_line.h"

#include <cstdlib>
#include <cstring>

#include "base/allocation.h"

namespace {

// Copies one token; a token that starts with a double quote loses its first
// and its last character, whatever that last one is.
char* CopyToken(const char* start, const char* end) {
  if (start < end && *start == '"') {
    ++start;
    if (start < end) --end;
  }
  std::size_t length = static_cast<std::size_t>(end - start);
  char* token = static_cast<char*>(AllocateZeroed(length + 1, 1));
  std::memcpy(token, start, length);
  return token;
}

const char* SkipLeadingSpaces(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads one argument of the C runtime's rule from *cursor (not at a blank or
// the end) and leaves *cursor after it; writes it to out unless out is null.
// Gives its length.
std::size_t ReadWindowsArgument(const char** cursor, char* out) {
  const char* p = *cursor;
  std::size_t length = 0;
  auto put = [&](char c) {
    if (out != nullptr) out[length] = c;
    ++length;
  };
  bool quoted = false;
  for (;;) {
    // Backslashes are counted first because their meaning depends on a following quote: three then
    // a quote (odd) give one backslash and a literal quote, and four then a quote give two
    // backslashes and toggle quoting.
    std::size_t backslashes = 0;
    while (*p == '\\') {
      ++p;
      ++backslashes;
    }
    bool literal = true;
    if (*p == '"') {
      if (backslashes % 2 == 0) {
        // Inside quotes, a doubled quote skips its first half and lets the second be put as a
        // literal, so the text stays quoted.
        if (quoted && p[1] == '"') {
          ++p;
        } else {
          literal = false;
          quoted = !quoted;
        }
      }
      backslashes /= 2;
    }
    for (; backslashes > 0; --backslashes) put('\\');
    // The stop test comes after the backslashes are put, so trailing backslashes stay in the
    // argument; a quote that toggled is not put because literal is false.
    if (*p == '\0' || (!quoted && IsBlank(*p))) break;
    if (literal) put(*p);
    ++p;
  }
  *cursor = p;
  return length;
}

const char* SkipBlanks(const char* text) {
  while (IsBlank(*text)) ++text;
  return text;
}

}  // namespace

void SplitWindowsArguments(const char* text, int* count, char*** vector, bool reserveFirst) {
  *count = 0;
  *vector = nullptr;
  if (text == nullptr) text = "";
  int total = reserveFirst ? 1 : 0;
  for (const char* p = SkipBlanks(text); *p != '\0'; p = SkipBlanks(p)) {
    // The first pass passes a null out, so it only counts arguments to size the vector.
    ReadWindowsArgument(&p, nullptr);
    ++total;
  }
  if (total == 0) return;

  char** slots = static_cast<char**>(AllocateZeroed(static_cast<std::size_t>(total), sizeof(char*)));
  int next = reserveFirst ? 1 : 0;
  for (const char* p = SkipBlanks(text); *p != '\0'; p = SkipBlanks(p)) {
    const char* start = p;
    // Each argument is read twice: once for its length, and once from the saved start into a
    // zeroed buffer one byte longer.
    std::size_t length = ReadWindowsArgument(&p, nullptr);
    char* argument = static_cast<char*>(AllocateZeroed(length + 1, 1));
    ReadWindowsArgument(&start, argument);
    slots[next++] = argument;
  }
  *count = total;
  *vector = slots;
}

void SplitCommandLine(const char* text, int* count, char*** vector, bool reserveFirst) {
  *count = 0;
  *vector = nullptr;
  bool hasText = text != nullptr && *text != '\0';

  int tokens = 0;
  if (hasText) {
    bool quoted = false;
    bool lastWasSpace = false;
    for (const char* p = SkipLeadingSpaces(text); *p != '\0'; ++p) {
      if (*p == ' ') {
        lastWasSpace = true;
        // Every unquoted space ends a token, so "a  b" counts three tokens, one of them empty; a
        // trailing space adds no token after it.
        if (!quoted) ++tokens;
      } else {
        lastWasSpace = false;
        if (*p == '"') quoted = !quoted;
      }
    }
    if (!lastWasSpace) ++tokens;
  }
  int total = tokens + (reserveFirst ? 1 : 0);
  if (total == 0) return;

  char** slots = static_cast<char**>(AllocateZeroed(static_cast<std::size_t>(total), sizeof(char*)));
  int next = reserveFirst ? 1 : 0;
  if (hasText) {
    bool quoted = false;
    bool lastWasSpace = false;
    const char* p = SkipLeadingSpaces(text);
    const char* tokenStart = p;
    for (; *p != '\0'; ++p) {
      if (*p == ' ') {
        lastWasSpace = true;
        if (!quoted) {
          slots[next++] = CopyToken(tokenStart, p);
          tokenStart = p + 1;
        }
      } else {
        lastWasSpace = false;
        if (*p == '"') quoted = !quoted;
      }
    }
    if (!lastWasSpace && next < total) slots[next++] = CopyToken(tokenStart, p);
  }
  *count = total;
  *vector = slots;
}

const char* SkipProgramName(const char* commandLine) {
  if (commandLine == nullptr) return "";
  const char* p = commandLine;
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

int DropEmptyArguments(int count, char** vector) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    // Null slots, such as a reserved first one, are kept; only empty texts are freed.
    if (vector[i] != nullptr && vector[i][0] == '\0') {
      std::free(vector[i]);
    } else {
      vector[kept++] = vector[i];
    }
  }
  // The tail is nulled so that FreeArguments with the old count finds null pointers there instead
  // of freed ones.
  for (int i = kept; i < count; ++i) vector[i] = nullptr;
  return kept;
}

void FreeArguments(int count, char** vector) {
  if (vector == nullptr) return;
  for (int i = 0; i < count; ++i) std::free(vector[i]);
  std::free(vector);
}

char* NextToken(char* text, const char* delimiters, char** cursor) {
  if (text == nullptr) {
    *cursor = nullptr;
    return nullptr;
  }
  if (*cursor != nullptr && **cursor == '\0') {
    *cursor = nullptr;
    return nullptr;
  }
  char* start = *cursor != nullptr ? *cursor : text;
  // strchr, not strspn: one C runtime import fewer in the launcher.
  while (*start != '\0' && std::strchr(delimiters, *start) != nullptr) ++start;
  if (*start == '\0') {
    *cursor = nullptr;
    return nullptr;
  }
  // The delimiter after the token becomes a terminator and the cursor moves past it; at the text's
  // end the cursor rests on the terminator, so the next call returns null.
  char* end = std::strpbrk(start, delimiters);
  if (end != nullptr) {
    *end = '\0';
    *cursor = end + 1;
  } else {
    *cursor = start + std::strlen(start);
  }
  return start;
}
