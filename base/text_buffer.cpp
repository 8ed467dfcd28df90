#include "base/text_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/allocation.h"

void AppendText(TextBuffer* buffer, const char* text) {
  if (text == nullptr) return;
  AppendText(buffer, text, std::strlen(text));
}

void AppendText(TextBuffer* buffer, const char* text, std::size_t length) {
  if (text == nullptr || length == 0) return;
  // A long text reserves four times its length; small appends grow by at
  // least 1024 characters, and never by less than the current capacity, so
  // that many appends cost amortised constant time each.
  std::size_t step = std::max<std::size_t>(1024, 4 * length);
  if (buffer->data == nullptr) {
    buffer->capacity = static_cast<std::uint32_t>(step);
    buffer->data = static_cast<char*>(AllocateZeroed(buffer->capacity, 1));
    buffer->length = 0;
  } else if (buffer->length + length > buffer->capacity - 1) {
    std::size_t capacity = buffer->capacity + std::max<std::size_t>(step, buffer->capacity);
    while (buffer->length + length > capacity - 1) capacity += step;
    buffer->data = static_cast<char*>(Reallocate(buffer->data, capacity));
    buffer->capacity = static_cast<std::uint32_t>(capacity);
  }
  std::memcpy(buffer->data + buffer->length, text, length);
  buffer->length += static_cast<std::uint32_t>(length);
  buffer->data[buffer->length] = '\0';
}

void FreeTextBuffer(TextBuffer* buffer) {
  std::free(buffer->data);
  *buffer = TextBuffer{};
}
