#include "base/format.h"

#include <cstdio>

bool FormatInto(char* buffer, std::size_t size, const char* format, va_list arguments) {
  if (size == 0) return false;
  // Gives -1 for a text longer than size - 1 characters, and leaves one of
  // exactly that length unterminated.
  int length = _vsnprintf(buffer, size - 1, format, arguments);
  buffer[size - 1] = '\0';
  return length >= 0;
}

bool FormatInto(char* buffer, std::size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  bool fitted = FormatInto(buffer, size, format, arguments);
  va_end(arguments);
  return fitted;
}
