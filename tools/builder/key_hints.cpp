/*
 * Builds the extra wording that configuration errors carry. It adds a hint when a TOML escape
 * error likely came from a Windows path, and it rewrites a value whose backslashes TOML already
 * turned into control characters, mapping each one back through kControlEscapes to the backslash
 * and letter that made it. It also finds the first absolute Linux path in a ';' list. For an
 * unknown key, it suggests the nearest known key by a case-blind edit distance that counts a swap
 * of neighbours as one edit.
 */
#include "tools/builder/key_hints.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/builder/settings.h"

namespace {

// How to write a Windows path in TOML, for the messages about backslashes.
const char kWindowsPathHint[] = "'lib\\new.jar', \"lib\\\\new.jar\" or \"lib/new.jar\"";
// The same for jvm-path, whose directories the launcher finds by its backslashes.
const char kBackslashPathHint[] = "'bin\\server\\jvm.dll' or \"bin\\\\server\\\\jvm.dll\"";

// The control characters a double-quoted TOML string makes from a backslash and a letter.
struct ControlEscape {
  char character;
  char letter;
  const char* name;
};
const ControlEscape kControlEscapes[] = {
    {'\b', 'b', "backspace"}, {'\t', 't', "tab"}, {'\n', 'n', "line feed"}, {'\f', 'f', "form feed"},
    {'\r', 'r', "carriage return"}};

// Covers C0 controls and DEL; after the cast, UTF-8 bytes are 0x80 or above and never count.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Edit distance of two keys, ignoring case, a swap of neighbours counting as one edit.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // A full (a+1)×(b+1) table: d[i][j] is the distance between the first i letters of a and the
  // first j letters of b, and row and column 0 hold pure insertions or deletions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Transposition case: "ab" against "ba" makes d[2][2] equal d[0][0]+1 = 1 rather than 2.
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string BackslashHint(std::string_view description) {
  if (description.find("escape sequence") == std::string_view::npos &&
      description.find("unicode scalar sequence") == std::string_view::npos) {
    return {};
  }
  return std::string("; in a double-quoted string a backslash starts an escape: write a Windows path as ") +
         kWindowsPathHint;
}

std::string ControlCharacterProblem(const std::string& text, bool slashes) {
  auto bad = std::find_if(text.begin(), text.end(), IsControl);
  if (bad == text.end()) return {};
  const ControlEscape* first = nullptr;
  std::string meant;
  // A quote in the value could not survive the single-quoted rewrite, so only the character code
  // is reported then.
  bool restorable = text.find_first_of("'\"") == std::string::npos;
  for (char c : text) {
    if (!IsControl(c)) {
      meant += c;
      continue;
    }
    const ControlEscape* escape = nullptr;
    for (const ControlEscape& e : kControlEscapes) {
      if (e.character == c) escape = &e;
    }
    // A control character with no TOML letter escape, such as U+0001, cannot have come from a
    // backslash and a letter, so the rewrite is abandoned.
    if (escape == nullptr) {
      restorable = false;
      break;
    }
    if (first == nullptr) first = escape;
    meant += '\\';
    meant += escape->letter;
  }
  if (!restorable || first == nullptr) {
    char code[8];
    // Reports the first control character found, even when a later one broke the rewrite.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned char>(*bad));
    return std::string("holds the control character ") + code + "; write a Windows path as " +
           (slashes ? kWindowsPathHint : kBackslashPathHint);
  }
  // Example: "C:" then a tab then "ools" gives meant "C:\tools", doubled "C:\\tools" and slashed
  // "C:/tools".
  std::string doubled, slashed = meant;
  for (char c : meant) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string ways = slashes ? "'" + meant + "', \"" + doubled + "\" or \"" + slashed + "\""
                             : "'" + meant + "' or \"" + doubled + "\"";
  return std::string("holds a ") + first->name + ", which is what \\" + first->letter +
         " means in a double-quoted string; write " + ways;
}

std::string LinuxAbsolutePath(const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    // find gives npos after the last ';'. Clamping it to size takes the final entry, and start
    // then passes size, which ends the loop.
    std::size_t end = std::min(text.find(';', start), text.size());
    std::string_view entry = std::string_view(text).substr(start, end - start);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    // A lone "/" counts as a path; "//x" does not.
    if (!entry.empty() && entry[0] == '/' && (entry.size() == 1 || entry[1] != '/')) return std::string(entry);
    start = end + 1;
  }
  return {};
}

std::string UnknownKeyProblem(const std::set<std::string, std::less<>>* known, std::size_t table, std::string_view key) {
  // Long keys skip the quadratic distance table.
  if (key.size() > 64) return "unknown key";
  std::string prefix = table == 0 ? std::string() : std::string(kTables[table - 1]) + ".";
  std::vector<std::string> candidates;
  for (const std::string& k : known[table]) candidates.push_back(k);
  if (table == 0) {
    for (std::string_view t : kTables) candidates.emplace_back(t);
  }
  std::string best;
  // A suggestion must be nearer than a third of the key's length plus one: for a 6-letter key the
  // limit is 3, so distances up to 2 qualify. Ties keep the earlier candidate.
  std::size_t bestDistance = key.size() / 3 + 1;
  for (const std::string& candidate : candidates) {
    std::size_t distance = EditDistance(key, candidate);
    if (distance < bestDistance) {
      bestDistance = distance;
      // At the top level, a candidate that is not a top-level key came from kTables, so it is
      // shown as a [table].
      bool isTable = table == 0 && !known[0].count(candidate);
      best = isTable ? "[" + candidate + "]" : prefix + candidate;
    }
  }
  if (!best.empty()) return "unknown key, did you mean " + best + "?";
  // With no near key, look for this exact key in another table. Index 0 is the top level and index
  // n is kTables[n-1], the same layout as `known`.
  for (std::size_t other = 0; other <= kTables.size(); ++other) {
    if (other == table || !known[other].count(key)) continue;
    return other == 0 ? "unknown key here, it belongs at the top level, before the first [table]"
                      : "unknown key here, it belongs in [" + std::string(kTables[other - 1]) + "]";
  }
  return "unknown key";
}
