#pragma once

#include <cstddef>

// What a second start hands to the running instance (on-second-start =
// "forward"), sent as the data of one WM_COPYDATA message: UTF-16 units, the
// version, the number of texts, then the texts, each followed by a NUL unit.
// The first text is the second start's directory, the others its arguments.

inline constexpr char16_t kForwardPayloadVersion = 1;
// COPYDATASTRUCT::dwData of the message.
inline constexpr unsigned long kForwardCopyDataTag = 0x56544657;  // "VTFW"
// The most a receiver takes: far more than a command line (32767 units)
// and a directory can fill.
inline constexpr std::size_t kForwardPayloadLimit = 256 * 1024;

// Writes the header of a payload of count texts (at most 65535) to payload,
// which has room for kForwardHeaderUnits; the texts follow it.
inline constexpr std::size_t kForwardHeaderUnits = 2;
void StartForwardPayload(char16_t* payload, std::size_t count);

// A payload checked: texts points at the first text, count counts them.
struct ForwardTexts {
  const char16_t* texts = nullptr;
  std::size_t count = 0;
};

// Checks bytes from another process: at most kForwardPayloadLimit, this
// version, and exactly the texts the header counts, at least the directory,
// each terminated, nothing after the last. data must be aligned for
// char16_t. False for anything else.
bool ReadForwardPayload(const void* data, std::size_t size, ForwardTexts* result);

// The text after text (which must not be the last).
const char16_t* NextForwardText(const char16_t* text);
