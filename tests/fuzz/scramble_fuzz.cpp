// Descrambling the stored main-class text, which a crafted executable may
// make any text at all: the result stays within its 256-byte area, is
// terminated, and each byte is the digit pair's value under the key. Any
// plain text of up to 255 bytes without a zero byte survives scrambling and
// descrambling unchanged.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));

  // As stored text.
  const char* plain = DescrambleText(text.c_str());
  std::size_t length = std::strlen(plain);
  std::size_t pairs = text.size() / 2 < 255 ? text.size() / 2 : 255;
  if (length > pairs) std::abort();
  for (std::size_t i = 0; i < length; ++i) {
    unsigned value = 16u * static_cast<unsigned>(HexDigitValue(text[2 * i])) +
                     static_cast<unsigned>(HexDigitValue(text[2 * i + 1]));
    unsigned char key = static_cast<unsigned char>(kScrambleKey[i % sizeof kScrambleKey]);
    if (static_cast<unsigned char>(plain[i]) != static_cast<unsigned char>((value ^ key) & 0xFF)) std::abort();
  }
  // The descrambled text stops only where a pair gives a zero byte.
  if (length < pairs) {
    unsigned value = 16u * static_cast<unsigned>(HexDigitValue(text[2 * length])) +
                     static_cast<unsigned>(HexDigitValue(text[2 * length + 1]));
    unsigned char key = static_cast<unsigned char>(kScrambleKey[length % sizeof kScrambleKey]);
    if (((value ^ key) & 0xFF) != 0) std::abort();
  }

  // As plain text.
  std::string original = text.substr(0, 255);
  std::string stored = ScrambleText(original);
  if (stored.size() != 2 * original.size() ||
      stored.find_first_not_of("0123456789ABCDEF") != std::string::npos)
    std::abort();
  if (original != DescrambleText(stored.c_str())) std::abort();
  return 0;
}
