#include "config/config_values.h"

#include <cstdlib>

std::int32_t ParseNumber(const std::string& text) { return std::atoi(text.c_str()); }

// What sscanf's "%x" accepts: blanks, a sign, an optional 0x, hex digits.
std::int32_t ParseHexadecimal(const std::string& text) {
  return static_cast<std::int32_t>(std::strtoul(text.c_str(), nullptr, 16));
}
