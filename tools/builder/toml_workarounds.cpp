#include "tools/builder/toml_workarounds.h"

#include <cstdlib>
#include <utility>

#include "tools/builder/build_error.h"

void TomlCheckFailed(const char* check) {
  throw LibraryCheckError(std::string("the TOML library failed its check ") + check, check);
}

namespace {

struct AwkwardRange {
  char32_t first, last;
};
constexpr AwkwardRange kAwkward[] = {{0xA1, 0x499}, {0x2C5E, 0x2FFF}, {0x3001, 0x3057}, {0xFB26, 0xFEFE}};

// The code point at `text[i]` and its length in bytes; length 0 when the
// bytes there are not valid UTF-8 (the parser reports those).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return {0, 0};
  char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
    c = c << 6 | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string SwapAwkward(std::string_view text, bool back, int* line) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  int current = 1;
  if (line) *line = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = DecodeUtf8(text, i);
    if (length <= 1) {
      if (text[i] == '\n') ++current;
      out += text[i++];
      continue;
    }
    char32_t swapped = c;
    if (c >= kStandInBase && c < kStandInBase + kStandInCount) {
      if (back) {
        char32_t index = c - kStandInBase;
        for (const AwkwardRange& r : kAwkward) {
          if (index <= r.last - r.first) {
            swapped = r.first + index;
            break;
          }
          index -= r.last - r.first + 1;
        }
      } else if (line && *line == 0) {
        *line = current;
      }
    } else if (!back) {
      char32_t index = 0;
      for (const AwkwardRange& r : kAwkward) {
        if (c >= r.first && c <= r.last) {
          swapped = kStandInBase + index + (c - r.first);
          break;
        }
        index += r.last - r.first + 1;
      }
    }
    AppendUtf8(out, swapped);
    i += length;
  }
  return out;
}

void RestoreAwkward(toml::node& node) {
  if (auto* text = node.as_string()) {
    text->get() = SwapAwkward(text->get(), true, nullptr);
  } else if (auto* array = node.as_array()) {
    for (toml::node& item : *array) RestoreAwkward(item);
  } else if (auto* table = node.as_table()) {
    for (auto&& [key, value] : *table) RestoreAwkward(value);
  }
}

// A header is a '[' first on its line outside a multi-line string; a
// string starts only where a key or a value may start, as in the parser.
int BadTableHeaderLine(std::string_view text) {
  int line = 1;
  bool lineStart = true;   // nothing but blanks so far on this line
  char previous = '\n';    // the last character that was not a blank
  auto isKeyStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '"' || c == '\'';
  };
  // A byte-order mark, which the parser skips, leaves the first line at its start.
  for (std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < text.size();) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      lineStart = true;
      previous = '\n';
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '[' && lineStart) {
      // Checked wherever it is, inside an array too: the configuration has
      // no nested arrays, so nothing valid is refused.
      std::size_t j = i + 1;
      if (j < text.size() && text[j] == '[') ++j;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j >= text.size() || !isKeyStart(text[j])) return line;
    }
    lineStart = false;
    bool stringMayStart = std::string_view("\n=[,{.").find(previous) != std::string_view::npos;
    previous = c;
    if ((c == '"' || c == '\'') && stringMayStart) {
      bool multi = text.compare(i, 3, std::string(3, c)) == 0;
      i += multi ? 3 : 1;
      while (i < text.size()) {
        if (multi && text.compare(i, 3, std::string(3, c)) == 0) {
          i += 3;
          while (i < text.size() && text[i] == c) ++i;  // up to two quotes may end the content
          break;
        }
        if (!multi && text[i] == c) {
          ++i;
          break;
        }
        if (text[i] == '\n') {
          if (!multi) break;  // the parser reports the unterminated string
          ++line;
        }
        if (text[i] == '\\' && c == '"' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
        ++i;
      }
      previous = c;
      continue;
    }
    ++i;
  }
  return 0;
}

StandInUse FindStandIn(std::string_view text) {
  auto isStandIn = [](char32_t c) { return c >= kStandInBase && c < kStandInBase + kStandInCount; };
  int line = 1;
  // Outside strings, a quote can only start one in a file the parser accepts,
  // and '#' only a comment; a file it refuses may be judged on either.
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      bool multi = text.compare(i, 3, std::string(3, c)) == 0;
      i += multi ? 3 : 1;
      while (i < text.size()) {
        if (text.compare(i, multi ? 3 : 1, std::string(multi ? 3 : 1, c)) == 0) {
          i += multi ? 3 : 1;
          break;
        }
        if (text[i] == '\n') {
          if (!multi) break;
          ++line;
        }
        if (text[i] == '\\' && c == '"' && i + 1 < text.size()) {
          if (text[i + 1] == 'U' && i + 10 <= text.size() &&
              text.substr(i + 2, 8).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
            auto escaped = static_cast<char32_t>(std::strtoul(std::string(text.substr(i + 2, 8)).c_str(), nullptr, 16));
            if (isStandIn(escaped)) return {line, escaped};
          }
          if (text[i + 1] != '\n') ++i;  // the escaped character; a line break is counted above
          ++i;
          continue;
        }
        auto [character, length] = DecodeUtf8(text, i);
        if (length > 1 && isStandIn(character)) return {line, character};
        i += length > 1 ? length : 1;
      }
    } else {
      auto [character, length] = DecodeUtf8(text, i);
      if (length > 1 && isStandIn(character)) return {line, character};
      i += length > 1 ? length : 1;
    }
  }
  return {};
}

