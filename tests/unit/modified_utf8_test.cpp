#include "runtime/java_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The forms a VM reads names in: one to three bytes per UTF-16 unit, so a
// character beyond U+FFFF is two three-byte surrogates (never UTF-8's four
// bytes), and NUL is two bytes.
TEST(ModifiedUtf8, EachUnitInOneToThreeBytes) {
  struct Case {
    std::u16string units;
    std::string expected;
  };
  const Case cases[] = {
      {u"", ""},
      {u"com/tamo/Main", "com/tamo/Main"},
      {u"com/caf\u00e9/Main", "com/caf\xC3\xA9/Main"},
      {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
      {u"\u4e2d\uFFFF", "\xE4\xB8\xAD\xEF\xBF\xBF"},
      {u"Main\U00010400", "Main\xED\xA0\x81\xED\xB0\x80"},
      {std::u16string(1, u'\0') + u"a", "\xC0\x80" "a"},
      // A lone surrogate, as Java strings may hold one.
      {std::u16string(1, char16_t{0xD800}), "\xED\xA0\x80"},
  };
  for (const Case& c : cases) {
    std::string converted(3 * c.units.size() + 1, '#');
    ModifiedUtf8(c.units.data(), c.units.size(), converted.data());
    converted.resize(std::strlen(converted.c_str()));
    EXPECT_EQ(converted, c.expected) << c.expected;
  }
}

}  // namespace
