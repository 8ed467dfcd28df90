#pragma once

#include <cstddef>
#include <cstdint>

// Growable NUL-terminated text. Zero-initialised means empty; data stays null
// until the first non-empty append. When data is set, length < capacity.
struct TextBuffer {
  char* data;
  std::uint32_t length;
  std::uint32_t capacity;
};

// Appends text (null or empty appends nothing). Appending copies only the new
// characters, so a long series of appends stays linear.
void AppendText(TextBuffer* buffer, const char* text);
void AppendText(TextBuffer* buffer, const char* text, std::size_t length);

// Releases data and empties the buffer.
void FreeTextBuffer(TextBuffer* buffer);
