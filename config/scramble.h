#pragma once

#include <string>
#include <string_view>

// Key shared by the launcher and every tool that writes a configuration: 16
// ASCII letters and digits and a zero byte. Set at build time.
#ifndef VANTREL_SCRAMBLE_KEY
#error "VANTREL_SCRAMBLE_KEY must be defined by the build"
#endif
inline constexpr char kScrambleKey[] = VANTREL_SCRAMBLE_KEY;
static_assert(sizeof(kScrambleKey) == 17, "the scramble key has 16 characters and a zero byte");

// '0'..'9' give 0..9, anything else c - 55 ('A'..'F' give 10..15).
int HexDigitValue(char c);

// Turns stored hexadecimal text into the plain bytes. The result lives in one
// shared 256-byte area that the next call overwrites: copy it at once. It is
// always terminated: an odd last digit is ignored and text beyond 255 bytes of
// result is not read.
const char* DescrambleText(const char* text);

// The inverse, for the tools that write configurations: upper-case hexadecimal.
std::string ScrambleText(std::string_view plain);
