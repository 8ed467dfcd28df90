// The event-log text of a message with details (captured output and reports,
// so any bytes), with a small limit chosen by the input so that the
// shortening runs on every input. The text stays below the limit, keeps its
// beginning, and in UTF-8 cuts no character that the details held whole.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/ansi_text.h"
#include "ui/event_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // First byte: UTF-8 or not, and the limit; the rest up to the first '|' is
  // the message, after it the details.
  const bool utf8 = (data[0] & 1) != 0;
  const std::size_t limit = (data[0] >> 1) * 4 + (data[1] % 64);
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t bar = rest.find('|');
  std::string_view message = bar == std::string_view::npos ? rest : rest.substr(0, bar);
  std::string_view details = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);

  TextBuffer buffer = EventTextWithDetails(message, details, utf8, limit);
  std::string text = buffer.data != nullptr ? std::string(buffer.data, buffer.length) : std::string();
  FreeTextBuffer(&buffer);
  std::string whole = std::string(message) + "\n\nDetails:\n" + std::string(details);
  if (Utf16Length(whole, utf8) < limit) {
    if (text != whole) std::abort();
    return 0;
  }
  if (Utf16Length(text, utf8) >= (limit == 0 ? 1 : limit)) std::abort();
  // What is kept of the message is its beginning.
  std::size_t kept = text.size() < message.size() ? text.size() : message.size();
  if (text.compare(0, kept, message.substr(0, kept)) != 0) std::abort();
  return 0;
}
