/*
 * Converts 64-bit numbers to decimal text. A bitwise long division does the work, and Decimal
 * calls it once per digit, writing from the end of its array backwards.
 */
#include "base/number_text.h"

std::uint64_t DivideWithRemainder(std::uint64_t value, std::uint64_t divisor, std::uint64_t* remainder) {
  std::uint64_t quotient = 0;
  std::uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    // rest < divisor, so a bit shifted out of rest makes it larger still.
    bool carry = (rest >> 63) != 0;
    rest = rest << 1 | (value >> bit & 1);
    quotient <<= 1;
    if (carry || rest >= divisor) {
      rest -= divisor;
      quotient |= 1;
    }
  }
  *remainder = rest;
  return quotient;
}

char* Decimal(std::uint64_t value, char (&digits)[kDecimalSize], std::size_t width, char pad) {
  char* first = digits + kDecimalSize - 1;
  *first = '\0';
  do {
    std::uint64_t digit;
    value = DivideWithRemainder(value, 10, &digit);
    *--first = static_cast<char>('0' + digit);
  } while (value != 0);
  while (first > digits + kDecimalSize - 1 - width) *--first = pad;
  return first;
}

void AppendDecimal(TextBuffer* buffer, std::uint64_t value, std::size_t width, char pad) {
  char digits[kDecimalSize];
  AppendText(buffer, Decimal(value, digits, width, pad));
}
