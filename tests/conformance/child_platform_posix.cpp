/*
 * Linux side of the scenario child's platform functions. The runtime is loaded with dlopen, and
 * text passes through unchanged because the runtime there reads and writes the locale's UTF-8.
 * AnsiToUtf16 reproduces Windows-1252 by table, so the child sees the same UTF-16 as on Windows.
 */
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/conformance/child_platform.h"

CreateJavaVMFunction LoadCreateJavaVM(const std::string& path) {
  // RTLD_NOW resolves every symbol at load, so a runtime with unresolved dependencies fails here
  // with dlerror's reason rather than later; the handle is never closed.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    std::printf("cannot load %s: %s\n", path.c_str(), dlerror());
    return nullptr;
  }
  // dlsym gives null for a missing export, which is returned as is.
  return reinterpret_cast<CreateJavaVMFunction>(dlsym(library, "JNI_CreateJavaVM"));
}

std::string DefaultCharsetToUtf8(const std::string& bytes) { return bytes; }

std::string Utf8ToOptionText(const std::string& utf8) { return utf8; }

std::string JoinPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

jchar* AnsiToUtf16(const char* text, jsize* length) {
  // Windows-1252 differs from Latin-1 only in 0x80-0x9F; its five unassigned
  // bytes there map to the control character of the same value, as Windows
  // converts them.
  static constexpr char16_t kHighControls[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::size_t n = std::strlen(text);
  // calloc zeroes n + 1 units, so units[n] terminates the text while *length counts only the n
  // converted units.
  auto* units = static_cast<jchar*>(std::calloc(n + 1, sizeof(jchar)));
  if (units == nullptr) return nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes below 0x80 and from 0xA0 up keep their value as the code unit (0xE9 gives U+00E9); a
    // byte in 0x80-0x9F indexes the table by its offset, so 0x85 reads entry 5.
    units[i] = c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : static_cast<jchar>(c);
  }
  *length = static_cast<jsize>(n);
  return units;
}
