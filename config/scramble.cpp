/*
 * Turns stored hexadecimal text into plain text and back, XORing each byte with kScrambleKey and
 * cycling through all of its bytes, the zero byte included. DescrambleText writes into one static
 * buffer, so each call overwrites the text that the previous call returned.
 */
#include "config/scramble.h"

#include <cstring>

namespace {
constexpr std::size_t kKeyLength = sizeof(kScrambleKey);  // 17: the zero byte takes part
constexpr std::size_t kResultSize = 256;
char descrambledText[kResultSize];
}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Maps 'A' (65) to 10, up to 'F' for 15.
  return c - 55;
}

const char* DescrambleText(const char* text) {
  std::memset(descrambledText, 0, kResultSize);
  if (text == nullptr) return descrambledText;
  // Whole digit pairs only, and no more than leaves room for the terminator.
  std::size_t bytes = std::strlen(text) / 2;
  if (bytes > kResultSize - 1) bytes = kResultSize - 1;
  for (std::size_t i = 0; i < bytes; ++i) {
    // Two digits make one byte: "4A" gives 16*4 + 10 = 74, which is then XORed with the key byte
    // at i modulo the key length.
    unsigned value = 16u * static_cast<unsigned>(HexDigitValue(text[2 * i])) +
                     static_cast<unsigned>(HexDigitValue(text[2 * i + 1]));
    descrambledText[i] = static_cast<char>(value ^ static_cast<unsigned char>(kScrambleKey[i % kKeyLength]));
  }
  return descrambledText;
}

std::string ScrambleText(std::string_view plain) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string stored;
  stored.reserve(plain.size() * 2);
  for (std::size_t i = 0; i < plain.size(); ++i) {
    auto value = static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) ^
                                            static_cast<unsigned char>(kScrambleKey[i % kKeyLength]));
    stored += kDigits[value >> 4];
    stored += kDigits[value & 15];
  }
  return stored;
}
