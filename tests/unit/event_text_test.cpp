#include "ui/event_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ansi_text.h"

namespace {

// The text as a string, its buffer freed.
std::string EventText(std::string_view message, std::string_view details, bool utf8,
                      std::size_t limit = kEventTextLimit) {
  TextBuffer text = EventTextWithDetails(message, details, utf8, limit);
  std::string copy = text.data != nullptr ? std::string(text.data, text.length) : std::string();
  FreeTextBuffer(&text);
  return copy;
}

constexpr char kMessage[] = "Class not found: com/tamo/ui/TamoLauncher";
constexpr char kHeader[] = "Class not found: com/tamo/ui/TamoLauncher\n\nDetails:\n";
constexpr char kShortenedHeader[] =
    "Class not found: com/tamo/ui/TamoLauncher\n\n"
    "Details (shortened: an event-log entry holds at most 31839 characters):\n";

// `count` numbered lines of `line`, each ended by CR LF.
std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + " " + line + "\r\n";
  return text;
}

// Whether text is well-formed UTF-8 throughout: no character was cut.
bool WholeCharacters(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The parts of a shortened text: what came before the omission line, the
// count it names, and what follows it.
struct Shortened {
  std::string before;
  std::size_t leftOut = 0;
  std::string after;
};

Shortened Split(const std::string& text) {
  const std::string opening = "[... ";
  const std::string closing = " characters left out ...]\r\n";
  std::size_t at = text.find(opening);
  std::size_t end = at == std::string::npos ? at : text.find(closing, at);
  if (end == std::string::npos) {
    ADD_FAILURE() << "no omission line in: " << text.substr(0, 200);
    return {};
  }
  return {text.substr(0, at), std::stoul(text.substr(at + opening.size(), end - at - opening.size())),
          text.substr(end + closing.size())};
}

TEST(EventTextWithDetails, TextBelowTheLimitIsTheMessageAndTheDetailsUnchanged) {
  const std::string header = kHeader;
  const std::size_t room = kEventTextLimit - 1 - header.size();
  for (const std::string& details : {std::string(), std::string("one line\r\n"), std::string(room, 'x')}) {
    SCOPED_TRACE(details.size());
    EXPECT_EQ(EventText(kMessage, details, false), header + details);
    EXPECT_EQ(EventText(kMessage, details, true), header + details);
  }
  // One unit more reaches the limit: shortened.
  std::string text = EventText(kMessage, std::string(room + 1, 'x'), false);
  EXPECT_LT(text.size(), kEventTextLimit);
  EXPECT_EQ(text.substr(0, std::string(kShortenedHeader).size()), kShortenedHeader);
  // In UTF-8 the limit counts characters, not bytes: 30000 Cyrillic letters
  // (60000 bytes) fit.
  std::string cyrillic;
  for (int i = 0; i < 30000; ++i) cyrillic += "\xD0\x96";
  EXPECT_EQ(EventText(kMessage, cyrillic, true), header + cyrillic);
}

// Over the limit the details keep whole lines from their beginning and their
// end, and the line between says how many characters are missing: what is
// kept and what is counted as left out make up the details exactly.
TEST(EventTextWithDetails, LongDetailsKeepBothEndsInWholeLinesAndCountTheRest) {
  struct Case {
    const char* name;
    std::string details;
    bool utf8;
  };
  std::string emoji;
  for (int i = 0; i < 40; ++i) emoji += "\xF0\x9F\x98\x80\xD0\x96";  // U+1F600 (two units), Ж
  const Case cases[] = {
      {"class path lines", Lines(2000, "C:\\Program Files\\Tamo\\lib\\library-with-a-long-name.jar"), false},
      {"UTF-8 lines", Lines(1500, emoji), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = EventText(kMessage, c.details, c.utf8);
    EXPECT_LT(Utf16Length(text, c.utf8), kEventTextLimit);
    EXPECT_TRUE(WholeCharacters(text));
    Shortened parts = Split(text);
    ASSERT_EQ(parts.before.substr(0, std::string(kShortenedHeader).size()), kShortenedHeader);
    std::string head = parts.before.substr(std::string(kShortenedHeader).size());
    const std::string& tail = parts.after;
    EXPECT_EQ(c.details.substr(0, head.size()), head);
    ASSERT_LE(tail.size(), c.details.size());
    EXPECT_EQ(c.details.substr(c.details.size() - tail.size()), tail);
    std::string middle = c.details.substr(head.size(), c.details.size() - head.size() - tail.size());
    EXPECT_EQ(parts.leftOut, Utf16Length(middle, c.utf8));
    if (c.details.find('\n') != std::string::npos) {
      EXPECT_EQ(head.back(), '\n');
      EXPECT_EQ(middle.back(), '\n');
    }
    // Most of the room is used.
    EXPECT_GT(Utf16Length(head + tail, c.utf8), kEventTextLimit * 9 / 10);
  }
}

// One line with no line end (a class path of many archives): cut inside it,
// never inside a character, whatever the room leaves at the cut.
TEST(EventTextWithDetails, SingleLongLineIsCutBetweenCharacters) {
  const std::string header = kShortenedHeader;
  for (std::size_t shift = 0; shift < 4; ++shift) {
    SCOPED_TRACE(shift);
    std::string details(shift, 'a');
    while (details.size() < 120000) details += "\xF0\x9F\x98\x80;\xE4\xB8\xAD";  // U+1F600 ; 中
    std::string text = EventText(kMessage, details, true);
    EXPECT_LT(Utf16Length(text, true), kEventTextLimit);
    EXPECT_TRUE(WholeCharacters(text));
    Shortened parts = Split(text);
    std::string head = parts.before.substr(header.size());
    ASSERT_GE(head.size(), 2u);
    EXPECT_EQ(head.substr(head.size() - 2), "\r\n");  // the omission line is a line of its own
    head.resize(head.size() - 2);
    EXPECT_EQ(parts.leftOut, Utf16Length(details, true) - Utf16Length(head + parts.after, true));
  }
}

// A message that leaves no room for any details (a limit far below the
// message's size) is cut itself: the entry is still logged.
TEST(EventTextWithDetails, MessageOverTheLimitIsCut) {
  for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{100}}) {
    SCOPED_TRACE(limit);
    std::string text = EventText(std::string(500, 'm'), "details\r\n", false, limit);
    EXPECT_LT(text.size(), std::max<std::size_t>(limit, 1));
    EXPECT_EQ(text, std::string(text.size(), 'm'));
  }
}

}  // namespace
