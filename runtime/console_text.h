#pragma once

#include <cstddef>

#include "base/text_buffer.h"

// Reading a console's screen buffer back as text: rows without their
// trailing blanks, blank rows dropped, kept rows joined with CR LF.

// One read of the screen buffer takes at most this many character cells
// (4 bytes each), so that it stays under 32 KB.
inline constexpr int kConsoleCellsPerRead = 32767 / 4;

// Reads the characters of the rectangle of `columns` x `rows` cells whose
// top left cell is (left, top) into characters: the rectangle's row r,
// column c goes to characters[r * stride + c]. False when the read failed.
using ReadConsoleRectangle = bool (*)(void* context, int left, int top, int columns, int rows, char* characters,
                                      std::size_t stride);

// Rows read at once: (32767 / width) / 4, and at least one. A row wider than
// one read allows is read in pieces of kConsoleCellsPerRead columns.
int ConsoleRowsPerBlock(int width);

// Appends one row of `width` characters: without its trailing blanks (a NUL
// character counts as a blank), after CR LF unless `details` is still empty.
// A row of blanks only is dropped. Rows are never cut, whatever their width:
// a line printed into a screen buffer wider than 255 columns reaches the
// details whole.
void AppendConsoleRow(TextBuffer* details, const char* row, std::size_t width);

// Reads the whole width x height screen buffer, block by block from row 0,
// into details (appended to). False as soon as a read fails; what was
// appended until then stays in details.
[[nodiscard]] bool TryReadConsoleText(int width, int height, ReadConsoleRectangle read, void* context,
                                      TextBuffer* details);
