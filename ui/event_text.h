#pragma once

#include <cstddef>
#include <string_view>

#include "base/text_buffer.h"

// The most UTF-16 units one insertion string of an event-log entry may
// hold, its terminator not counted: ReportEvent refuses a longer one, and
// the whole entry is lost.
inline constexpr std::size_t kEventTextLimit = 31839;

// The event-log text of an error with details: the message, a blank line,
// "Details:" and the details. When that would not stay below `limit` UTF-16
// units (counted in the ANSI code page: UTF-8 with `utf8`, otherwise a byte
// counts one), the heading says that the details are shortened and why, and
// the details keep their beginning and their end and lose the middle, cut
// at line ends where the lines allow and never inside a character; a line
// in their place says how many characters were left out. The caller frees
// the text (FreeTextBuffer).
[[nodiscard]] TextBuffer EventTextWithDetails(std::string_view message, std::string_view details, bool utf8,
                                              std::size_t limit = kEventTextLimit);
