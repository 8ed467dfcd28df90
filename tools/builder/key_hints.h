#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>

// What an error about a configuration adds to help its writer: how to write
// a Windows path, and which key was meant.

// What a TOML parse error needs added when a Windows path in a double-quoted
// string caused it (an unknown escape such as "\a", or "\u" without hexadecimal
// digits, as in "C:\users"); empty for other errors.
std::string BackslashHint(std::string_view description);

// A path or name holding a control character: almost always a Windows path
// whose backslashes TOML read as escapes. The problem in words, with the value
// written the ways TOML keeps its backslashes (with forward slashes too when
// `slashes`); empty when there is none.
std::string ControlCharacterProblem(const std::string& text, bool slashes);

// The first ';'-separated entry of `text` that is an absolute Linux path.
// "//server/share" is a Windows network path and not one.
std::string LinuxAbsolutePath(const std::string& text);

// "unknown key" and, when there is one, the known key most likely meant:
// the nearest of the same table (for the top level, a table name too), when
// at most a third of the key's letters differ; else the table it belongs in.
// `known` lists the keys of the top level, then those of kTables.
std::string UnknownKeyProblem(const std::set<std::string, std::less<>>* known, std::size_t table, std::string_view key);
