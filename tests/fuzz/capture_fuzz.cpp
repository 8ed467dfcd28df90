// The captured output's rules, on whatever text a Java program or a runtime
// writes, and the console read-back, on whatever a screen buffer holds. The
// first byte chooses:
//   0: appends to the captured text, in pieces whose sizes come from the
//      input: it never exceeds its size, stays terminated, drops only whole
//      lines from the front and keeps the newest text.
//   1: the pipe reader's line buffer, fed in reads of the input's sizes:
//      what it passes on, and what it holds, is the text read, in order,
//      every piece a whole line or a full buffer.
//   2: the VM's messages with carriage returns, into a buffer of a size
//      from the input.
//   3: a screen buffer of a width and height from the input, read back
//      block by block (a read may fail): every read stays in the buffer and
//      under its cell limit, and the text is the kept rows.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/text_buffer.h"
#include "runtime/capture_buffer.h"
#include "runtime/console_text.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool Empty() const { return at >= size; }
  unsigned Byte() { return at < size ? data[at++] : 0; }
  unsigned Word() { return Byte() | (Byte() << 8); }
  std::string Bytes(std::size_t count) {
    count = std::min(count, size - std::min(at, size));
    std::string text(reinterpret_cast<const char*>(data + at), count);
    at += count;
    return text;
  }
};

void CheckCapturedText(Input& in) {
  // Line feeds after the text, as an earlier, longer text leaves them.
  static char buffer[kCapturedOutputSize];
  std::memset(buffer, '\n', sizeof buffer);
  std::uint32_t length = 0;
  std::string expected;
  constexpr std::size_t kLimit = kCapturedOutputSize - 1;
  for (int pieces = 0; pieces < 64 && !in.Empty(); ++pieces) {
    // Sizes up to 16383, so that texts longer than the buffer come too.
    std::size_t size = in.Word() & 0x3FFF;
    std::string text = in.Bytes(size);
    if (text.size() < 64 && !in.Empty()) text += std::string(size % 512, text.size() % 2 ? 'x' : '\n');
    AppendToCapturedText(buffer, &length, text.data(), text.size());

    std::string piece = text.size() > kLimit ? text.substr(text.size() - kLimit) : text;
    if (expected.size() + piece.size() > kLimit) {
      std::size_t lineEnd = expected.find('\n', piece.empty() ? 0 : piece.size() - 1);
      expected = lineEnd == std::string::npos ? std::string() : expected.substr(lineEnd + 1);
    }
    expected += piece;
    if (length > kLimit || buffer[length] != '\0' || std::string(buffer, length) != expected) std::abort();
  }
}

std::string passedText;
std::size_t passedPieces = 0;

void Pass(const char* text, std::size_t size) {
  if (size == 0 || size > kLineBufferSize) std::abort();
  const char* lineFeed = static_cast<const char*>(std::memchr(text, '\n', size));
  // A whole line ends at its line feed; a piece without one fills the buffer.
  if (lineFeed == nullptr ? size != kLineBufferSize : lineFeed != text + size - 1) std::abort();
  passedText.append(text, size);
  ++passedPieces;
}

void CheckLineBuffer(Input& in) {
  char buffer[kLineBufferSize];
  std::size_t filled = 0;
  std::string read;
  passedText.clear();
  for (int reads = 0; reads < 64 && !in.Empty(); ++reads) {
    std::size_t count = in.Word() % (kLineBufferSize - filled + 1);
    std::string bytes = in.Bytes(count);
    if (bytes.empty()) break;
    bytes.copy(buffer + filled, bytes.size());
    filled += bytes.size();
    read += bytes;
    PassCompleteLines(buffer, &filled, Pass);
    if (filled >= kLineBufferSize || std::memchr(buffer, '\n', filled) != nullptr) std::abort();
    if (passedText + std::string(buffer, filled) != read) std::abort();
  }
}

void CheckCarriageReturns(Input& in) {
  std::size_t outSize = in.Word() % 300;
  std::string text = in.Bytes(in.size);
  text = text.substr(0, text.find('\0'));
  std::vector<char> out(outSize);
  std::size_t length = CopyWithCarriageReturns(text.c_str(), out.data(), outSize);
  if (outSize == 0) {
    if (length != 0) std::abort();
    return;
  }
  std::string expected;
  for (char c : text) {
    std::string piece = c == '\n' ? "\r\n" : std::string(1, c);
    if (expected.size() + piece.size() + 2 > outSize) break;
    expected += piece;
  }
  if (length != expected.size() || out[length] != '\0' || std::string(out.data(), length) != expected)
    std::abort();
}

struct Screen {
  int width;
  int height;
  std::string cells;  // row by row
  int readsLeft;      // the read after this many fails
  bool failed = false;
};

bool ReadRectangle(void* context, int left, int top, int columns, int rows, char* characters,
                   std::size_t stride) {
  auto* screen = static_cast<Screen*>(context);
  if (left < 0 || top < 0 || columns <= 0 || rows <= 0 || left + columns > screen->width ||
      top + rows > screen->height || stride != static_cast<std::size_t>(screen->width) ||
      static_cast<long>(columns) * rows > kConsoleCellsPerRead)
    std::abort();
  if (screen->readsLeft-- == 0) {
    screen->failed = true;
    return false;
  }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      characters[static_cast<std::size_t>(r) * stride + c] =
          screen->cells[static_cast<std::size_t>(top + r) * screen->width + left + c];
  return true;
}

void CheckConsole(Input& in) {
  Screen screen;
  // Wider than one read takes (8191 cells), and tall enough for many blocks.
  screen.width = static_cast<int>(in.Word() % 20000) + 1;
  screen.height = static_cast<int>((in.Word() % 400) + 1);
  if (static_cast<long>(screen.width) * screen.height > 20000) screen.height = std::max(1, 20000 / screen.width);
  unsigned failAt = in.Byte();
  screen.readsLeft = failAt < 16 ? static_cast<int>(failAt) : -1;
  std::string pattern = in.Bytes(in.size);
  screen.cells.resize(static_cast<std::size_t>(screen.width) * screen.height, ' ');
  // The pattern, then blanks: rows of blanks and rows that end in blanks.
  for (std::size_t i = 0; i < screen.cells.size() && !pattern.empty(); ++i) {
    char c = pattern[(i * 7) % pattern.size()];
    screen.cells[i] = (i / screen.width) % 3 == 2 || c == '\x01' ? ' ' : c;
  }
  std::string expected;
  for (int r = 0; r < screen.height; ++r) {
    std::string row = screen.cells.substr(static_cast<std::size_t>(r) * screen.width, screen.width);
    while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
    if (row.empty()) continue;
    for (char& c : row)
      if (c == '\0') c = ' ';
    if (!expected.empty()) expected += "\r\n";
    expected += row;
  }

  TextBuffer details{};
  bool complete = TryReadConsoleText(screen.width, screen.height, ReadRectangle, &screen, &details);
  std::string text = details.data ? std::string(details.data, details.length) : std::string();
  if (details.data != nullptr && (details.length >= details.capacity || details.data[details.length] != '\0'))
    std::abort();
  if (complete == screen.failed) std::abort();
  if (complete ? text != expected : expected.compare(0, text.size(), text) != 0) std::abort();
  FreeTextBuffer(&details);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Input in{data + 1, size - 1};
  switch (data[0] % 4) {
    case 0:
      CheckCapturedText(in);
      break;
    case 1:
      CheckLineBuffer(in);
      break;
    case 2:
      CheckCarriageReturns(in);
      break;
    default:
      CheckConsole(in);
      break;
  }
  return 0;
}
