/*
 * Keeps captured output bounded. It appends text to a fixed buffer by dropping whole lines from
 * its front, splits a pipe reader's buffer into complete lines, and copies text with a carriage
 * return before each line feed.
 */
#include "runtime/capture_buffer.h"

#include <cstring>

void AppendToCapturedText(char* buffer, std::uint32_t* length, const char* text, std::size_t size) {
  constexpr std::size_t kLimit = kCapturedOutputSize - 1;
  if (size > kLimit) {
    text += size - kLimit;
    size = kLimit;
  }
  std::size_t used = *length;
  // Example with kLimit 8191: used is 8000 and size is 300, so 8300 is over the limit. The search
  // starts at index 299 and drops everything through the first line feed there, at least 300
  // bytes, which makes room.
  if (used + size > kLimit) {
    std::size_t from = size > 0 ? size - 1 : 0;
    const auto* lineEnd = static_cast<const char*>(std::memchr(buffer + from, '\n', kLimit - from));
    // A line feed past the text (left from an earlier, longer text) does not
    // count: the buffer is emptied then, as when none is found.
    if (lineEnd != nullptr && lineEnd < buffer + used) {
      std::size_t dropped = static_cast<std::size_t>(lineEnd - buffer) + 1;
      std::memmove(buffer, lineEnd + 1, used - dropped);
      used -= dropped;
    } else {
      used = 0;
    }
  }
  std::memcpy(buffer + used, text, size);
  used += size;
  buffer[used] = '\0';
  *length = static_cast<std::uint32_t>(used);
}

void PassCompleteLines(char* buffer, std::size_t* filled, PassCapturedText pass) {
  std::size_t start = 0;
  for (const char* lineEnd;
       (lineEnd = static_cast<const char*>(std::memchr(buffer + start, '\n', *filled - start))) != nullptr;) {
    std::size_t size = static_cast<std::size_t>(lineEnd - (buffer + start)) + 1;
    pass(buffer + start, size);
    start += size;
  }
  // A partial line moves to the front so the next read appends after it. A full buffer with no
  // line feed is passed as it is, since no more bytes could fit.
  std::memmove(buffer, buffer + start, *filled - start);
  *filled -= start;
  if (*filled == kLineBufferSize) {
    pass(buffer, *filled);
    *filled = 0;
  }
}

std::size_t CopyWithCarriageReturns(const char* text, char* out, std::size_t outSize) {
  if (outSize == 0) return 0;
  // Room for no text at all below two bytes.
  std::size_t limit = outSize >= 2 ? outSize - 2 : 0;
  std::size_t length = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    std::size_t need = *p == '\n' ? 2 : 1;
    if (length + need > limit) break;
    if (*p == '\n') out[length++] = '\r';
    out[length++] = *p;
  }
  out[length] = '\0';
  return length;
}
