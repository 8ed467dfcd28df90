#include "runtime/discovery_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads the decimal number at *text and moves past it; false when there is
// no digit. Values beyond any real version are capped rather than wrapped.
bool ReadNumber(const char** text, std::int32_t* value) {
  const char* p = *text;
  if (*p < '0' || *p > '9') return false;
  std::int32_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (number < 100000) number = number * 10 + (*p - '0');
  }
  *value = number;
  *text = p;
  return true;
}

std::uint32_t ReadLittleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool TryParseJavaVersion(const char* text, JavaVersion* version) {
  JavaVersion parsed;
  if (!ReadNumber(&text, &parsed.major)) return false;
  if (*text == '.') {
    ++text;
    ReadNumber(&text, &parsed.minor);
  }
  *version = parsed;
  return true;
}

JavaVersion RequiredJavaVersion(const char* jniVersionText) {
  JavaVersion required;
  char* end = nullptr;
  unsigned long value = std::strtoul(jniVersionText, &end, 16);
  if (end == jniVersionText) return required;
  required.major = static_cast<std::int32_t>((value >> 16) & 0xFFFF);
  required.minor = static_cast<std::int32_t>(value & 0xFFFF);
  return required;
}

bool IsJavaVersionAcceptable(const char* candidate, const char* jniVersionText) {
  JavaVersion version;
  if (!TryParseJavaVersion(candidate, &version)) return false;
  JavaVersion required = RequiredJavaVersion(jniVersionText);
  if (version.major != required.major) return version.major > required.major;
  return version.minor >= required.minor;
}

std::uint16_t ReadPeMachine(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  std::uint16_t machine = 0;
  unsigned char dosHeader[64];
  unsigned char signature[6];
  if (std::fread(dosHeader, 1, sizeof dosHeader, file) == sizeof dosHeader && dosHeader[0] == 'M' &&
      dosHeader[1] == 'Z') {
    // e_lfanew: where the "PE\0\0" signature and the file header start.
    long offset = static_cast<long>(ReadLittleEndian(dosHeader + 0x3C, 4));
    if (offset > 0 && std::fseek(file, offset, SEEK_SET) == 0 &&
        std::fread(signature, 1, sizeof signature, file) == sizeof signature &&
        std::memcmp(signature, "PE\0\0", 4) == 0) {
      machine = static_cast<std::uint16_t>(ReadLittleEndian(signature + 4, 2));
    }
  }
  std::fclose(file);
  return machine;
}

bool IsBuiltForOtherMachine(const char* path, std::uint16_t ownMachine) {
  std::uint16_t machine = ReadPeMachine(path);
  return machine != 0 && machine != ownMachine;
}
