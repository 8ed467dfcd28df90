#pragma once

#include <cstdarg>
#include <cstddef>

// printf formatting into a fixed buffer, through the C runtime's own
// _vsnprintf (the C++ headers would route to a larger copy linked into the
// executable). The text is always terminated; false when it did not fit, and
// was cut to size - 1 characters.
bool FormatInto(char* buffer, std::size_t size, const char* format, va_list arguments);
bool FormatInto(char* buffer, std::size_t size, const char* format, ...);
