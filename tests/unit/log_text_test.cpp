/*
 * Tests the troubleshooting log's text helpers. AppendLogLine turns a counter reading and its
 * frequency into a millisecond stamp and appends an entry ended by CR LF, indenting any further
 * lines. IsSecretName decides whether an option's name holds a secret word. AppendMaskedOptions
 * copies an option text, replacing each secret option's value with ***. Both appenders add to a
 * TextBuffer the caller frees.
 */
#include "base/log_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string Line(std::uint64_t ticks, std::uint64_t perSecond, const char* text) {
  TextBuffer log{};
  AppendLogLine(&log, ticks, perSecond, text);
  // An empty TextBuffer may still have null data if nothing was written, so that case is read as
  // "".
  std::string line = log.data != nullptr ? log.data : "";
  FreeTextBuffer(&log);
  return line;
}

// An option text masked; a single option when it has no space outside quotes.
std::string Masked(const char* options) {
  TextBuffer masked{};
  AppendMaskedOptions(&masked, options);
  std::string text = masked.data != nullptr ? masked.data : "";
  FreeTextBuffer(&masked);
  return text;
}

// The stamp is ticks * 1000 / perSecond with three decimals, right-aligned in 11 characters. For
// example, 123450 ticks at 10000000 per second gives 12.345. A wider value widens the bracket, and
// a frequency of 0 gives 0. UINT64_MAX at 1 MHz prints in full without overflow. Each \r\n, \n or
// \r starts a line indented by the prefix's width (17 or 18 spaces). A trailing break adds no
// line, but empty inner lines are kept.
TEST(AppendLogLine, PrefixesTheTimeSinceStartInMilliseconds) {
  struct Case {
    std::uint64_t ticks;
    std::uint64_t perSecond;
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {123450, 10000000, "loaded", "[     12.345 ms] loaded\r\n"},
      {0, 10000000, "start", "[      0.000 ms] start\r\n"},
      {12, 1000, "tick count", "[     12.000 ms] tick count\r\n"},
      {1, 3000000000, "fast counter", "[      0.000 ms] fast counter\r\n"},
      {3000000000, 3000000000, "one second", "[   1000.000 ms] one second\r\n"},
      {9999999999, 1000000, "the widest", "[9999999.999 ms] the widest\r\n"},
      {10000000000, 1000000, "wider", "[10000000.000 ms] wider\r\n"},
      {UINT64_MAX, 1000000, "", "[18446744073709551.615 ms] \r\n"},
      {5, 0, "no clock", "[      0.000 ms] no clock\r\n"},
      {0, 1000, nullptr, "[      0.000 ms] \r\n"},
      {0, 1000, "two\r\nlines", "[      0.000 ms] two\r\n                 lines\r\n"},
      {0, 1000, "a\nb\rc\r\n", "[      0.000 ms] a\r\n                 b\r\n                 c\r\n"},
      {0, 1000, "a\n\nb", "[      0.000 ms] a\r\n                 \r\n                 b\r\n"},
      {10000000000, 1000000, "x\ny", "[10000000.000 ms] x\r\n                  y\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Line(c.ticks, c.perSecond, c.text), c.line) << c.ticks << "/" << c.perSecond;
  }
}

TEST(AppendLogLine, AppendsToWhatIsThere) {
  TextBuffer log{};
  // The second call appends after the first line instead of replacing it.
  AppendLogLine(&log, 1, 1000, "one");
  AppendLogLine(&log, 2, 1000, "two");
  EXPECT_STREQ(log.data, "[      1.000 ms] one\r\n[      2.000 ms] two\r\n");
  FreeTextBuffer(&log);
}

// Secret words match only whole words. Non-letters, non-ASCII bytes and a lowercase-to-uppercase
// change split words, so keyStore matches but keystore, monkey and k\xC3\xA9y do not. A trailing s
// still matches (authTokens, app.Keys), whereas longer words such as tokenizer do not.
TEST(IsSecretName, SecretWordsAnywhereInTheName) {
  struct Case {
    const char* name;
    bool secret;
  };
  const Case cases[] = {
      {"password", true},        {"db.password", true},     {"DB_PASSWORD", true},
      {"db-Passwd", true},       {"DB_PWD", true},          {"dbPwd", true},
      {"client.secret", true},   {"secretKey", true},       {"api-key", true},
      {"APIKey", true},          {"apiKEY", true},          {"authTokens", true},
      {"auth.token.file", true}, {"key2", true},            {"javax.net.ssl.keyStorePassword", true},
      {"app.Keys", true},        {"keystore", false},       {"javax.net.ssl.keyStore", true},
      {"monkey", false},         {"tokenizer", false},      {"passwordless", false},
      {"secretary", false},      {"user.name", false},      {"", false},
      {"pw", false},             {"keyk", false},           {"k\xC3\xA9y", false},
      {"\xC3\xA9key", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSecretName(c.name), c.secret) << c.name;
}

// A token is masked only when it starts with '-', its name before the first '=' is nonempty and
// secret, and a value follows. The value up to the token's end becomes ***. The expected texts add
// a quote after *** exactly when quoting at the token's end differs from quoting at the '='. For
// example, "-Dpwd=a b" is open at '=' and closed at the end, so a quote is added.
TEST(AppendMaskedOptions, HidesTheValueOfASecretOnly) {
  struct Case {
    const char* option;
    const char* masked;
  };
  const Case cases[] = {
      {"-Ddb.password=secret", "-Ddb.password=***"},
      {"-DPassword=x", "-DPassword=***"},
      {"-Dapi.key=a=b", "-Dapi.key=***"},
      {"--token=abc", "--token=***"},
      {"-secret=abc", "-secret=***"},
      {"\"-Dpwd=a b\"", "\"-Dpwd=***\""},
      {"\"-Dpwd=a b", "\"-Dpwd=***"},
      {"-Dpwd=\"a b\"", "-Dpwd=***"},
      {"\"-Dpwd=a\"b", "\"-Dpwd=***\""},
      {"-D\"pwd\"=x", "-D\"pwd\"=***"},
      {"-Dpwd=a\"b", "-Dpwd=***\""},
      {"-Dpwd=", "-Dpwd="},
      {"\"-Dpwd=\"", "\"-Dpwd=\""},
      {"-Ddb.user=admin", "-Ddb.user=admin"},
      {"-Dkey", "-Dkey"},
      {"-D=secret", "-D=secret"},
      {"-=x", "-=x"},
      {"password=x", "password=x"},
      {"-Xmx512m", "-Xmx512m"},
      {"-Dother=-Dpassword=x", "-Dother=-Dpassword=x"},
      {"", ""},
      {"\"", "\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Masked(c.option), c.masked) << c.option;
}

// Tokens are split at spaces outside quotes, and the original spacing is kept. An unclosed quote
// runs to the end of the text, so later spaces stay inside that token.
TEST(AppendMaskedOptions, MasksEachOptionOfAText) {
  struct Case {
    const char* options;
    const char* masked;
  };
  const Case cases[] = {
      {"-Xmx512m -Ddb.password=s3cret -ea", "-Xmx512m -Ddb.password=*** -ea"},
      {"  -Dtoken=a  \"-Dapi.key=x y\" -Dname=\"a b\" ", "  -Dtoken=***  \"-Dapi.key=***\" -Dname=\"a b\" "},
      {"-Dpwd=\"a b\" -Dx=1", "-Dpwd=*** -Dx=1"},
      {"\"-Dpwd=a b", "\"-Dpwd=***"},
      {"\"-Dpwd=a\"b c\" -Dx=1", "\"-Dpwd=***\" c\" -Dx=1"},
      {"-Dx=1 \"-Dpwd=a b  ", "-Dx=1 \"-Dpwd=***  "},
      {"-Dpwd=a\"b  ", "-Dpwd=***\"  "},
      // As the VM is given them: a tab separates nothing, so x's value holds it all.
      {"-Dx=1\t-Dpwd=2", "-Dx=1\t-Dpwd=2"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Masked(c.options), c.masked) << c.options;
}

}  // namespace
