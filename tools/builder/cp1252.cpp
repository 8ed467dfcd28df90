/*
 * Converts text between UTF-8, UTF-16 and Windows-1252. A 32-entry table maps bytes 0x80..0x9F to
 * code points, and every other byte equals its code point. When decoding, an undefined byte in
 * that range becomes the code point of the same value. Every UTF-8 input goes through one decoder
 * that rejects truncated, overlong, surrogate and above-U+10FFFF sequences. Conversions into
 * Windows-1252 return nullopt at the first character that fails, and Utf8ToCp1252 can describe
 * that character in bad.
 */
#include "tools/builder/cp1252.h"

#include <cstdint>
#include <cstdio>

namespace {

// Code points of the bytes 0x80..0x9F; 0 marks the undefined ones.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

char32_t ByteToCodePoint(unsigned char c) {
  // Example: byte 0x80 is index 0 and gives U+20AC; byte 0x81 has a 0 entry and gives U+0081.
  if (c >= 0x80 && c <= 0x9F && kHighControls[c - 0x80] != 0) return kHighControls[c - 0x80];
  return c;
}

// -1 when the code point has no Windows-1252 byte.
int CodePointToByte(char32_t cp) {
  // ASCII and 0xA0..0xFF map to themselves. The C1 range is left to the table search, because
  // those bytes stand for the table's code points.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] != 0 && kHighControls[i] == cp) return 0x80 + i;
  }
  return -1;
}

// Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point at text[i], advancing i; false on invalid UTF-8.
bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& cp) {
  auto c = static_cast<unsigned char>(text[i]);
  int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  // All extra continuation bytes must lie inside text after i. The added 1 stops the one-byte case
  // from failing, since i is already inside text.
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) return false;
  // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes.
  cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    auto d = static_cast<unsigned char>(text[i + k]);
    if ((d & 0xC0) != 0x80) return false;
    cp = cp << 6 | (d & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, such as C0 80 decoding to 0, which is below the two-byte minimum. Also
  // rejects values past U+10FFFF and surrogates.
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

}  // namespace

std::optional<std::string> Utf8ToCp1252(std::string_view utf8, std::string* bad) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t start = i;
    char32_t cp = 0;
    if (!DecodeUtf8(utf8, i, cp)) {
      if (bad != nullptr) {
        char text[32];
        std::snprintf(text, sizeof text, "byte 0x%02X (invalid UTF-8)", static_cast<unsigned char>(utf8[start]));
        *bad = text;
      }
      return std::nullopt;
    }
    int byte = CodePointToByte(cp);
    if (byte < 0) {
      if (bad != nullptr) {
        char text[64];
        // The message quotes the character's own UTF-8 bytes, i - start of them, along with its
        // code point.
        std::snprintf(text, sizeof text, "\"%.*s\" (U+%04X)", static_cast<int>(i - start), utf8.data() + start,
                      static_cast<unsigned>(cp));
        *bad = text;
      }
      return std::nullopt;
    }
    out += static_cast<char>(byte);
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, ByteToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out += static_cast<char16_t>(ByteToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    // A C1 code point is kept only when its byte is undefined in the table, which matches
    // ByteToCodePoint; otherwise that byte stands for another character. Surrogates fail in
    // CodePointToByte.
    int byte = (u >= 0x80 && u <= 0x9F) ? (kHighControls[u - 0x80] == 0 ? u : -1) : CodePointToByte(u);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    if (!DecodeUtf8(utf8, i, cp)) return std::nullopt;
    // Example: U+1F600 minus 0x10000 is 0xF600, which gives the pair D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one becomes one code point, and both units are used up.
    // Any unpaired surrogate becomes U+FFFD instead of failing.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}
