#pragma once

#include <cstddef>
#include <cstdint>

// The rules of the captured text, kept apart from its lock and its producers.

// The captured text: this many bytes, the text followed by a zero byte.
inline constexpr std::size_t kCapturedOutputSize = 8192;

// Appends size bytes of text (only the last kCapturedOutputSize - 1 of a
// longer text) to the captured text in buffer (*length characters). When it
// would not fit, whole lines are dropped from the front first: through the
// first line feed at or after index size - 1, so at least size characters go;
// with no such line feed the buffer is emptied.
void AppendToCapturedText(char* buffer, std::uint32_t* length, const char* text, std::size_t size);

// A pipe reader's buffer of lines still being read.
inline constexpr std::size_t kLineBufferSize = 1024;
using PassCapturedText = void (*)(const char* text, std::size_t size);

// Passes every complete line at the front of buffer (*filled bytes of
// kLineBufferSize) on, and then a full buffer without a line feed as one
// piece; what is left moves to the front.
void PassCompleteLines(char* buffer, std::size_t* filled, PassCapturedText pass);

// Copies text to out (room for outSize bytes) with a carriage return before
// each line feed, at most outSize - 2 bytes of it (a line feed is never
// split from its carriage return), zero-terminated. Returns the length. An
// out of one byte gets only the terminator, one of no bytes nothing.
std::size_t CopyWithCarriageReturns(const char* text, char* out, std::size_t outSize);
