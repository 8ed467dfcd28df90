#pragma once

#include <cstddef>
#include <string_view>

// Texts in the process's ANSI code page. A launcher whose manifest asks for
// UTF-8 runs with UTF-8 as that code page (Windows 10 version 1903 and later;
// Wine honours it too): a character then takes up to 4 bytes, while the
// system's limits (MAX_PATH among them) count UTF-16 units.

// Room for a path of MAX_PATH (260) UTF-16 units and the terminator in any
// ANSI code page: in UTF-8 a unit takes up to 3 bytes (a character beyond
// the Basic Multilingual Plane takes 4 bytes for its 2 units).
inline constexpr std::size_t kPathBufferSize = 260 * 3 + 1;

// Longest path, in UTF-16 units without the terminator, that the system's
// ANSI file functions take (MAX_PATH is 260 with the terminator).
inline constexpr std::size_t kMaxPathLength = 259;

// The length of text in UTF-16 units, as the system counts it. With `utf8`
// the text is UTF-8: a character takes one unit, two beyond U+FFFF, and each
// byte of an invalid sequence one (the system makes U+FFFD of it); otherwise
// each byte counts one (the single-byte code pages).
std::size_t Utf16Length(std::string_view text, bool utf8);

// The bytes of text's longest beginning that takes at most `units` UTF-16
// units, counted as Utf16Length counts them; no character is cut.
std::size_t PrefixOfUnits(std::string_view text, std::size_t units, bool utf8);
