#pragma once

#include <optional>
#include <string>
#include <string_view>

// Windows-1252, the code page of the launcher's texts. The five bytes that
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are not
// produced by the encoder.

// UTF-8 to Windows-1252. Empty when the text is not valid UTF-8 or holds a
// character Windows-1252 cannot represent; *bad then gets that character
// (as UTF-8) or the invalid byte sequence's description.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8, std::string* bad = nullptr);

// Windows-1252 to UTF-8 and to UTF-16 (the undefined bytes map to the C1
// control with the same number, as Windows maps them).
std::string Cp1252ToUtf8(std::string_view text);
std::u16string Cp1252ToUtf16(std::string_view text);

// UTF-16 back to Windows-1252; empty when a unit has no Windows-1252 byte.
std::optional<std::string> Utf16ToCp1252(std::u16string_view text);

// UTF-8 <-> UTF-16 for texts that are not limited to a code page (version
// information). Utf8ToUtf16 is empty on invalid UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);
