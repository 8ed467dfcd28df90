// The launcher's Win32 routines in a process whose ANSI code page is UTF-8
// (this program's manifest asks for it, as a launcher's does).
//
// Directory search: a file name of up to 255 UTF-16 units takes up to 765
// bytes in UTF-8, more than the 260 of the ANSI search functions' field.
// Wine keeps names in the Linux file system, at most 255 UTF-8 bytes, so no
// name that overflows that field can be made here: the conversion the search
// now goes through is tested with such a name, and the search itself with the
// longest names Wine can hold.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/text_buffer.h"
#include "base/unique_handle.h"
#include "base/wide_text.h"
#include "runtime/class_path.h"

namespace {

std::string Utf8(const std::wstring& text) {
  std::string bytes(text.size() * 4, '\0');
  bytes.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                            bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                                            nullptr)));
  return bytes;
}

TEST(Utf8CodePage, ThisProgramRunsInUtf8) { ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)); }

// The longest legal names convert whole both ways: 255 Chinese characters
// (765 bytes), and 127 characters beyond U+FFFF (254 units, 508 bytes).
TEST(Utf8CodePage, LongestNamesConvertWhole) {
  for (const std::wstring& name : {std::wstring(255, L'\u6587'), [] {
                                     std::wstring smiles;
                                     for (int i = 0; i < 127; ++i) smiles += L"\U0001F600";
                                     return smiles;
                                   }()}) {
    const std::string expected = Utf8(name);
    EXPECT_EQ(AnsiFromWide(name.c_str()), expected);
    WideText wide(expected);
    EXPECT_TRUE(std::wstring(wide.c_str(), wide.size()) == name);
    EXPECT_EQ(wide.c_str()[wide.size()], L'\0');
  }
  EXPECT_EQ(AnsiFromWide(L""), "");
  WideText empty("");
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_STREQ(empty.c_str(), L"");
}

// A class-path directory whose archive and subdirectory have the longest
// names Wine can make (253 and 255 bytes) lists them exactly.
TEST(Utf8CodePage, DirectorySearchListsLongNames) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  const std::wstring root = std::wstring(base) + L"vt-utf8-search";
  _wsystem((L"cmd /c rmdir /s /q \"" + root + L"\" >nul 2>nul").c_str());
  const std::wstring archive = std::wstring(83, L'\u6587') + L".jar";
  const std::wstring folder = std::wstring(85, L'\u4e2d');
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((root + L"\\" + folder).c_str(), nullptr));
  for (const std::wstring& file : {root + L"\\" + archive, root + L"\\" + folder + L"\\a.jar"}) {
    UniqueFile made(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(made) << GetLastError();
  }

  TextBuffer entries{};
  std::string directory = Utf8(root);
  ASSERT_TRUE(ExpandDirectory(&entries, directory.data()));
  std::string listed = entries.data != nullptr ? entries.data : "";
  FreeTextBuffer(&entries);
  const std::string first = Utf8(root + L"\\" + archive) + ";";
  const std::string second = Utf8(root + L"\\" + folder + L"\\a.jar") + ";";
  EXPECT_TRUE(listed == first + second || listed == second + first) << listed;
  _wsystem((L"cmd /c rmdir /s /q \"" + root + L"\" >nul 2>nul").c_str());
}

}  // namespace
