#pragma once

#include <cstdint>
#include <string_view>

#include "base/text_buffer.h"

// The text of a troubleshooting log: lines that say when, since the start,
// something happened, and option texts with their secrets hidden.

// Appends one entry: "[    12.345 ms] text" and CR LF. The time is
// elapsedTicks of a clock with ticksPerSecond (a performance counter's
// difference and frequency, or milliseconds and 1000), in milliseconds with
// three decimals, right-aligned in 7 digits before the point (up to 2.7
// hours; longer times widen the prefix). A line break inside text continues
// on a new line indented under the text, so that every line of the log
// starts with a time or with the blanks that line up with one.
void AppendLogLine(TextBuffer* log, std::uint64_t elapsedTicks, std::uint64_t ticksPerSecond, const char* text);

// True when a name says its value is a secret: one of its words is
// password, passwd, pwd, secret, token or key (or the plural), in any case.
// Words are the runs of ASCII letters and the runs of digits, also split
// where a capital follows a small letter ("keyStorePassword") and before the
// last capital of a run of them followed by a small letter ("APIKey"). So
// "db.password", "DB_PWD", "api-key", "secretKey", "key2" and "authTokens"
// are secrets; "keystore", "monkey", "tokenizer" and "passwordless" are not.
bool IsSecretName(std::string_view name);

// Appends options with the value of each secret named one hidden as "***":
// "-Dname=value" (a system property), "-name=value" and "--name=value",
// also after an opening double quote. The options are cut as
// SplitCommandLine cuts them (spaces outside double quotes), and the spaces
// between them are kept. A closing quote is kept where the value's quotes
// closed one ("\"-Dpwd=a b\"" and "-Dpwd=\"a b\"" give "\"-Dpwd=***\"" and
// "-Dpwd=***"). An empty value stays empty; anything else stays as it is.
void AppendMaskedOptions(TextBuffer* out, std::string_view options);
