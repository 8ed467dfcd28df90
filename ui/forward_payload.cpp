/*
 * Writes and checks the UTF-16 payload of a forwarded start: StartForwardPayload fills the
 * two-unit header, ReadForwardPayload validates received bytes before handing out a pointer to the
 * first text, and NextForwardText then steps from one NUL-terminated text to the next.
 */
#include "ui/forward_payload.h"

void StartForwardPayload(char16_t* payload, std::size_t count) {
  payload[0] = kForwardPayloadVersion;
  payload[1] = static_cast<char16_t>(count);
}

bool ReadForwardPayload(const void* data, std::size_t size, ForwardTexts* result) {
  // The size checks come first, so that the two header units read below lie inside the data.
  if (size % 2 != 0 || size > kForwardPayloadLimit || size < kForwardHeaderUnits * 2) return false;
  const auto* units = static_cast<const char16_t*>(data);
  std::size_t total = size / 2;
  if (units[0] != kForwardPayloadVersion || units[1] == 0) return false;
  std::size_t terminators = 0;
  // For example, the texts "d", "a" and "b" hold three NULs, which must match a header count of 3.
  for (std::size_t i = kForwardHeaderUnits; i < total; ++i) terminators += units[i] == 0;
  // Every NUL ends a text: as many as the header counts, the last unit one.
  if (terminators != units[1] || units[total - 1] != 0) return false;
  result->texts = units + kForwardHeaderUnits;
  result->count = units[1];
  return true;
}

const char16_t* NextForwardText(const char16_t* text) {
  while (*text != 0) ++text;
  // Steps past the NUL to the next text's first unit.
  return text + 1;
}
