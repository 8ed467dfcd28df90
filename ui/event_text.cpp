#include "ui/event_text.h"

#include "base/ansi_text.h"

namespace {

constexpr std::string_view kHeading = "\n\nDetails:\n";
constexpr std::string_view kShortenedHeading = "\n\nDetails (shortened: an event-log entry holds at most ";

void Append(TextBuffer* text, std::string_view part) { AppendText(text, part.data(), part.size()); }

void AppendNumber(TextBuffer* text, std::size_t number) {
  char digits[24];
  std::size_t count = sizeof digits;
  do {
    digits[--count] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  AppendText(text, digits + count, sizeof digits - count);
}

// Stands in for the details left out. ASCII: each byte is one unit.
void AppendOmissionLine(TextBuffer* text, std::size_t leftOut) {
  Append(text, "[... ");
  AppendNumber(text, leftOut);
  Append(text, " characters left out ...]\r\n");
}

// The omission line's length at its longest, for a count of at most
// `leftOut`, with a line end before it.
std::size_t OmissionLineLimit(std::size_t leftOut) {
  std::size_t digits = 1;
  while (leftOut >= 10) {
    leftOut /= 10;
    ++digits;
  }
  return std::string_view("\r\n[... ").size() + digits + std::string_view(" characters left out ...]\r\n").size();
}

std::string_view View(const TextBuffer& text) {
  return text.data == nullptr ? std::string_view() : std::string_view(text.data, text.length);
}

}  // namespace

TextBuffer EventTextWithDetails(std::string_view message, std::string_view details, bool utf8,
                                std::size_t limit) {
  TextBuffer text = {};
  const std::size_t detailUnits = Utf16Length(details, utf8);
  if (Utf16Length(message, utf8) + kHeading.size() + detailUnits < limit) {
    Append(&text, message);
    Append(&text, kHeading);
    Append(&text, details);
    return text;
  }

  // Said at the top, where a reader starts, and where the gap is.
  Append(&text, message);
  Append(&text, kShortenedHeading);
  AppendNumber(&text, limit);
  Append(&text, " characters):\n");
  const std::size_t headerUnits = Utf16Length(View(text), utf8);
  const std::size_t lineUnits = OmissionLineLimit(detailUnits);
  if (headerUnits + lineUnits >= limit) {
    // Not even the message fits with the line: it is cut, the details go.
    text.length = static_cast<std::uint32_t>(PrefixOfUnits(View(text), limit == 0 ? 0 : limit - 1, utf8));
    if (text.data != nullptr) text.data[text.length] = '\0';
    return text;
  }
  const std::size_t room = limit - 1 - headerUnits - lineUnits;
  const std::size_t headRoom = room / 2;
  const std::size_t tailRoom = room - headRoom;

  // The beginning: whole lines when a line ends in its second half.
  std::size_t headEnd = PrefixOfUnits(details, headRoom, utf8);
  std::size_t lineEnd = headEnd == 0 ? std::string_view::npos : details.rfind('\n', headEnd - 1);
  if (lineEnd != std::string_view::npos && lineEnd + 1 >= headEnd / 2) headEnd = lineEnd + 1;

  // The end: what is left after skipping all but tailRoom units (one more
  // when a character of two units straddles the cut), from a line start
  // when one comes in its first half.
  const std::size_t skip = detailUnits - tailRoom;
  std::size_t tailStart = PrefixOfUnits(details, skip, utf8);
  if (Utf16Length(details.substr(0, tailStart), utf8) < skip) tailStart = PrefixOfUnits(details, skip + 1, utf8);
  std::size_t lineStart = details.find('\n', tailStart);
  if (lineStart != std::string_view::npos && lineStart + 1 - tailStart <= (details.size() - tailStart) / 2) {
    tailStart = lineStart + 1;
  }

  Append(&text, details.substr(0, headEnd));
  if (headEnd != 0 && details[headEnd - 1] != '\n') Append(&text, "\r\n");
  AppendOmissionLine(&text, Utf16Length(details.substr(headEnd, tailStart - headEnd), utf8));
  Append(&text, details.substr(tailStart));
  return text;
}
