#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts between the process's ANSI code page (UTF-8 in a launcher whose
// manifest asks for it) and UTF-16, for the system's wide ("W") functions:
// GDI's ANSI functions convert with the system's code page whatever the
// process's is, and ANSI structures and buffers of fixed size (a file name in
// 260 bytes) have no room for what UTF-8 needs. Both directions convert as
// the system does (an invalid sequence becomes U+FFFD, a character the code
// page lacks its default character); the result is empty for empty text or
// when the system refuses the conversion.

// A UTF-16 text converted from the ANSI code page, owned by its holder.
class WideText {
 public:
  explicit WideText(std::string_view ansi);
  ~WideText();
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;

  // Always terminated; never null.
  const wchar_t* c_str() const { return text_; }
  wchar_t* data() { return text_; }
  std::size_t size() const { return size_; }

 private:
  wchar_t* text_;
  std::size_t size_ = 0;
};

std::string AnsiFromWide(const wchar_t* text, std::size_t length);
// Of a terminated text.
std::string AnsiFromWide(const wchar_t* text);
