/*
 * Checks the payload a second start hands over: a header of kForwardHeaderUnits UTF-16 units
 * filled by StartForwardPayload with the text count, then NUL-terminated texts, the directory
 * first. ReadForwardPayload takes a size in bytes and fills ForwardTexts, whose texts are walked
 * with NextForwardText from the first one. Tests cover the round trip, each malformed shape and
 * the size limit.
 */
#include "ui/forward_payload.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A payload as a second start writes it: the header, then each text and its
// terminator.
std::u16string Payload(const std::vector<std::u16string>& texts) {
  // The header units start as '?', so only what StartForwardPayload writes counts. For {"D", "x"}
  // those units are 1 and 2.
  std::u16string payload(kForwardHeaderUnits, u'?');
  StartForwardPayload(payload.data(), texts.size());
  for (const std::u16string& text : texts) payload += text + u'\0';
  return payload;
}

// The texts of a payload, or nothing when it is refused.
std::optional<std::vector<std::u16string>> Read(const std::u16string& payload, std::size_t size) {
  ForwardTexts read;
  // The size is in bytes and given separately, so cases can pass odd or cut sizes for an intact
  // string.
  if (!ReadForwardPayload(payload.data(), size, &read)) return std::nullopt;
  std::vector<std::u16string> texts;
  const char16_t* text = read.texts;
  // NextForwardText steps past a text's terminator to the next text; count bounds the walk.
  for (std::size_t i = 0; i < read.count; ++i, text = NextForwardText(text)) texts.emplace_back(text);
  return texts;
}

std::optional<std::vector<std::u16string>> Read(const std::u16string& payload) {
  return Read(payload, payload.size() * sizeof(char16_t));
}

TEST(ForwardPayload, TextsComeBackInOrderTheDirectoryFirst) {
  const std::vector<std::vector<std::u16string>> cases = {
      {u"C:\\work"},
      {u"C:\\work", u"--open", u"a b.txt"},
      {u"", u"", u"\u00e9\u4e2d\U0001F600"},
  };
  for (const auto& texts : cases) EXPECT_EQ(Read(Payload(texts)), texts);
}

TEST(ForwardPayload, MalformedPayloadsAreRefused) {
  std::u16string good = Payload({u"D", u"x"});  // 1 2 'D' 0 'x' 0
  std::u16string otherVersion = good;
  otherVersion[0] = 2;
  std::u16string moreCounted = good;
  moreCounted[1] = 3;
  // The inner NUL makes three terminated texts ("D", "a", "b") under a count of two, so the
  // payload is refused.
  std::u16string nulInAText = Payload({u"D", std::u16string(u"a\0b", 3)});
  std::u16string fewerCounted = good;
  fewerCounted[1] = 1;
  // A well-formed payload with zero texts is still refused, because the directory text is
  // required.
  std::u16string noTexts = Payload({});
  std::u16string unterminated = good.substr(0, good.size() - 1);
  std::u16string trailing = good + u"y";
  struct Case {
    const char* name;
    std::u16string payload;
    std::size_t size;
  };
  const Case cases[] = {
      {"empty", u"", 0},
      {"header cut", good, 2},
      {"odd size", good, good.size() * 2 - 1},
      {"other version", otherVersion, otherVersion.size() * 2},
      {"more texts counted", moreCounted, moreCounted.size() * 2},
      {"a NUL inside a text", nulInAText, nulInAText.size() * 2},
      {"fewer texts counted", fewerCounted, fewerCounted.size() * 2},
      {"no directory", noTexts, noTexts.size() * 2},
      {"last text unterminated", unterminated, unterminated.size() * 2},
      {"units after the last text", trailing, trailing.size() * 2},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.payload, c.size), std::nullopt) << c.name;
}

TEST(ForwardPayload, APayloadBeyondTheLimitIsRefused) {
  // Header 2 units, text limit/2 - 3 units and terminator 1 unit come to limit/2 units, exactly
  // kForwardPayloadLimit bytes. One unit more is refused.
  std::u16string atLimit = Payload({std::u16string(kForwardPayloadLimit / 2 - 3, u'a')});
  ASSERT_EQ(atLimit.size() * 2, kForwardPayloadLimit);
  EXPECT_TRUE(Read(atLimit).has_value());
  EXPECT_EQ(Read(Payload({std::u16string(kForwardPayloadLimit / 2 - 2, u'a')})), std::nullopt);
}

}  // namespace
