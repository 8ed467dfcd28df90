#pragma once

#include <cstddef>

// How a message is laid out over the lines beside the details dialog's icon:
// free of GDI, which only measures.

// How many characters of a text, from its beginning, fit on one line.
struct LineFit {
  std::size_t (*fit)(const wchar_t* text, std::size_t length, void* context);
  void* context;
};

// Room, in UTF-16 units with the terminator, that LayOutMessage needs for a
// text of `length` units over at most maxLines lines.
constexpr std::size_t LaidOutCapacity(std::size_t length, std::size_t maxLines) { return length + maxLines + 2; }

// Writes to `out` (LaidOutCapacity units) the text over at most maxLines
// lines, joined by '\n' and terminated: its own line breaks ("\n" or "\r\n")
// kept, those at its end dropped, and each paragraph broken at spaces, every
// line as many whole words as fit (a word longer than a line is broken where
// the line ends, never inside a surrogate pair; the spaces at a break are
// dropped). When more lines would be needed, the last one shown is cut where
// it and "…" fit. Returns the length written; *lineCount gets the number of
// lines.
std::size_t LayOutMessage(const wchar_t* text, std::size_t length, std::size_t maxLines, const LineFit& fit,
                          wchar_t* out, std::size_t* lineCount);
