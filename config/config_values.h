#pragma once

#include <cstdint>
#include <string>

// How one string-table text turns into a setting.

// True unless the first character is '0': an empty or missing text is true.
inline bool ParseFlag(const std::string& text) { return text.empty() || text[0] != '0'; }

// atoi: leading blanks and a sign, then digits; anything else gives 0.
std::int32_t ParseNumber(const std::string& text);

// sscanf "%x": 0 when nothing converts.
std::int32_t ParseHexadecimal(const std::string& text);
