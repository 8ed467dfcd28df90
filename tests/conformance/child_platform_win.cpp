/*
 * Windows side of the scenario child's platform functions. Each conversion goes through UTF-16:
 * CP_ACP for bytes the Java runtime writes or reads, CP_UTF8 for the child's own text. The
 * runtime's UTF-8 path is widened before LoadLibraryW so non-ASCII characters survive.
 */
#include "base/windows_api.h"

#include <cstdio>
#include <cstdlib>

#include "tests/conformance/child_platform.h"

namespace {

// Two passes: the first call, with no buffer, returns the number of UTF-16 units needed and the
// second fills exactly that many; text without a NUL needs no room for one.
std::wstring Convert(const std::string& text, UINT codePage) {
  // Empty input returns early, since MultiByteToWideChar fails on a zero length.
  if (text.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

CreateJavaVMFunction LoadCreateJavaVM(const std::string& path) {
  // The runtime stays loaded until the process ends.
  HMODULE library = LoadLibraryW(Convert(path, CP_UTF8).c_str());
  if (library == nullptr) {
    std::printf("cannot load %s: error %lu\n", path.c_str(), GetLastError());
    return nullptr;
  }
  // The FARPROC goes through void* to become the JNI function pointer type.
  return reinterpret_cast<CreateJavaVMFunction>(
      reinterpret_cast<void*>(GetProcAddress(library, "JNI_CreateJavaVM")));
}

std::string DefaultCharsetToUtf8(const std::string& bytes) {
  std::wstring wide = Convert(bytes, CP_ACP);
  // An empty result, from empty or unconvertible input, skips the zero-length call that
  // WideCharToMultiByte would fail.
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

// Same two-pass pattern as DefaultCharsetToUtf8, in the other direction: UTF-8 to UTF-16, then to
// the ANSI code page.
std::string Utf8ToOptionText(const std::string& utf8) {
  std::wstring wide = Convert(utf8, CP_UTF8);
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
  return directory + "\\" + name;
}

jchar* AnsiToUtf16(const char* text, jsize* length) {
  // A length of -1 converts through the terminating NUL and counts it: "café" gives n = 5.
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  // A non-positive count means the text cannot be converted, so no buffer is allocated.
  if (n <= 0) return nullptr;
  // The n units hold the terminator too, written by the second conversion.
  auto* units = static_cast<jchar*>(std::calloc(static_cast<std::size_t>(n), sizeof(jchar)));
  if (units == nullptr) return nullptr;
  MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(units), n);
  *length = n - 1;
  return units;
}
