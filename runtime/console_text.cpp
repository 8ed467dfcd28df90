/*
 * Reads a console screen buffer back as text through a caller-supplied read callback.
 * TryReadConsoleText fills one zeroed block of whole rows at a time, reading rows wider than one
 * read in column pieces, then hands each row to AppendConsoleRow, which trims trailing blanks and
 * NULs, drops empty rows and joins the kept rows with CR LF.
 */
#include "runtime/console_text.h"

#include <algorithm>
#include <cstdlib>

#include "base/allocation.h"

int ConsoleRowsPerBlock(int width) {
  // Width 80 gives (32767 / 80) / 4 = 409 / 4 = 102 rows per block; width 20000 gives 1 / 4 = 0,
  // which is raised to 1.
  return width <= 0 ? 1 : std::max(1, (32767 / width) / 4);
}

void AppendConsoleRow(TextBuffer* details, const char* row, std::size_t width) {
  std::size_t length = width;
  while (length > 0 && (row[length - 1] == ' ' || row[length - 1] == '\0')) --length;
  if (length == 0) return;
  if (details->length > 0) AppendText(details, "\r\n", 2);
  std::size_t start = details->length;
  AppendText(details, row, length);
  // NUL characters before the last visible one become blanks, so the text
  // does not end early.
  for (std::size_t i = start; i < details->length; ++i) {
    if (details->data[i] == '\0') details->data[i] = ' ';
  }
}

bool TryReadConsoleText(int width, int height, ReadConsoleRectangle read, void* context, TextBuffer* details) {
  if (width <= 0 || height <= 0) return true;
  int rowsPerBlock = ConsoleRowsPerBlock(width);
  int columnsPerRead = std::min(width, kConsoleCellsPerRead);
  std::size_t stride = static_cast<std::size_t>(width);
  // At most kConsoleCellsPerRead characters, or one row of a wider buffer.
  auto characters = AllocateZeroedArray<char>(stride * static_cast<std::size_t>(rowsPerBlock));
  bool complete = true;
  for (int top = 0; top < height && complete; top += rowsPerBlock) {
    int rows = std::min(rowsPerBlock, height - top);
    for (int left = 0; left < width && complete; left += columnsPerRead) {
      int columns = std::min(columnsPerRead, width - left);
      // Each piece lands at column offset left of the same block, so after this loop the block
      // holds its rows whole, each stride characters apart.
      complete = read(context, left, top, columns, rows, characters.get() + left, stride);
    }
    // A failed read stops both loops, and none of that block's rows is appended.
    for (int r = 0; r < rows && complete; ++r) {
      AppendConsoleRow(details, characters.get() + static_cast<std::size_t>(r) * stride, stride);
    }
  }
  return complete;
}
