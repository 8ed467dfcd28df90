#include "ui/event_text.h"

#include "base/ansi_text.h"

namespace {

constexpr std::string_view kHeading = "\n\nDetails:\n";
constexpr std::string_view kShortenedHeading = "\n\nDetails (shortened: an event-log entry holds at most ";

void AppendNumber(std::string* text, std::size_t number) {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count != 0) *text += digits[--count];
}

// Stands in for the details left out. ASCII: each byte is one unit.
std::string OmissionLine(std::size_t leftOut) {
  std::string line = "[... ";
  AppendNumber(&line, leftOut);
  line += " characters left out ...]\r\n";
  return line;
}

}  // namespace

std::string EventTextWithDetails(std::string_view message, std::string_view details, bool utf8,
                                 std::size_t limit) {
  std::string text;
  text.reserve(message.size() + kShortenedHeading.size() + 32 + details.size());
  text.append(message).append(kHeading);
  const std::size_t detailUnits = Utf16Length(details, utf8);
  if (Utf16Length(text, utf8) + detailUnits < limit) return text.append(details);

  // Said at the top, where a reader starts, and where the gap is.
  text.resize(message.size());
  text.append(kShortenedHeading);
  AppendNumber(&text, limit);
  text += " characters):\n";
  const std::size_t headerUnits = Utf16Length(text, utf8);
  // The line at its longest: its count is at most detailUnits, and a line
  // end may go before it.
  const std::size_t lineUnits = OmissionLine(detailUnits).size() + 2;
  if (headerUnits + lineUnits >= limit) {
    // Not even the message fits with the line: it is cut, the details go.
    text.resize(PrefixOfUnits(text, limit == 0 ? 0 : limit - 1, utf8));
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

  std::string_view head = details.substr(0, headEnd);
  text.append(head);
  if (!head.empty() && head.back() != '\n') text += "\r\n";
  text += OmissionLine(Utf16Length(details.substr(headEnd, tailStart - headEnd), utf8));
  text.append(details.substr(tailStart));
  return text;
}
