// The payload a second start hands to the running instance, as the receiver
// gets it from any process: a payload it takes holds exactly the texts its
// header counts, each inside the data, and written out again it is the same
// bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/forward_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The receiver reads an aligned copy.
  std::vector<char16_t> copy(size / 2 + 1);
  std::memcpy(copy.data(), data, size);
  ForwardTexts read;
  if (!ReadForwardPayload(copy.data(), size, &read)) return 0;
  const char16_t* end = copy.data() + size / 2;
  std::u16string again(kForwardHeaderUnits, u'?');
  StartForwardPayload(again.data(), read.count);
  const char16_t* text = read.texts;
  for (std::size_t i = 0; i < read.count; ++i) {
    std::size_t length = 0;
    while (text + length < end && text[length] != 0) ++length;
    if (text + length >= end) std::abort();
    again.append(text, length + 1);
    text = text + length + 1;
  }
  if (text != end || again.size() * 2 != size || std::memcmp(again.data(), data, size) != 0) std::abort();
  return 0;
}
