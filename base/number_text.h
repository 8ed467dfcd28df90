#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text_buffer.h"

// Numbers as text. 64-bit division goes through a short loop: on 32-bit x86
// the compiler's own division calls C runtime helpers of about 1 KB.

// value / divisor, with value % divisor in *remainder; divisor is not 0.
std::uint64_t DivideWithRemainder(std::uint64_t value, std::uint64_t divisor, std::uint64_t* remainder);

// Room for the 20 digits of the largest value and the ending NUL.
constexpr std::size_t kDecimalSize = 21;

// Writes the decimal digits of value at the end of digits, right-aligned in
// at least width characters (at most 20) filled with pad, NUL-terminated;
// returns the first character.
char* Decimal(std::uint64_t value, char (&digits)[kDecimalSize], std::size_t width = 1, char pad = '0');

void AppendDecimal(TextBuffer* buffer, std::uint64_t value, std::size_t width = 1, char pad = '0');
