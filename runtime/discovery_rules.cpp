/*
 * Text and file rules for picking a Java runtime: parsing version strings and the hexadecimal JNI
 * version, checking them against a minimum and a maximum, finding a runtime's release file from
 * its library path, and reading a PE image's machine field. TryReadRuntimeRelease walks up the
 * library path with ParentLength and LastComponentIs, then TryReadReleaseFile passes at most
 * kReleaseFileReadLimit bytes to TryParseReleaseFile. No state is shared between calls.
 */
#include "runtime/discovery_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the decimal number at *text and moves past it; false when there is
// no digit. Values beyond any real version are capped rather than wrapped.
bool ReadNumber(const char** text, std::int32_t* value) {
  const char* p = *text;
  if (*p < '0' || *p > '9') return false;
  std::int32_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Digits are still consumed after the cap is reached: "12345678" yields 123456, and the cursor
    // ends after all eight digits.
    if (number < 100000) number = number * 10 + (*p - '0');
  }
  *value = number;
  *text = p;
  return true;
}

std::uint32_t ReadLittleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  // Bytes are taken from the highest address down, so {0x4C, 0x01} with count 2 gives 0x014C.
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

bool TryParseJavaVersion(const char* text, JavaVersion* version) {
  JavaVersion parsed;
  if (!ReadNumber(&text, &parsed.major)) return false;
  if (*text == '.') {
    ++text;
    // A failed minor is not an error: "11." parses as 11.0, and text after the minor, as in
    // "17.0.9-hotspot", is ignored.
    ReadNumber(&text, &parsed.minor);
  }
  *version = parsed;
  return true;
}

JavaVersion RequiredJavaVersion(const char* jniVersionText) {
  JavaVersion required;
  char* end = nullptr;
  // Example: "00010006" gives 0x10006, so major 1 and minor 6.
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
  // "1.8" against 0x00010006: the majors match and 8 >= 6, so it passes.
  if (version.major != required.major) return version.major > required.major;
  return version.minor >= required.minor;
}

bool IsAboveMaxVersion(JavaVersion version, const char* maxVersionText) {
  JavaVersion max;
  if (version.major == 0 || !TryParseJavaVersion(maxVersionText, &max)) return false;
  if (version.major != max.major) return version.major > max.major;
  const char* afterMajor = maxVersionText;
  while (*afterMajor >= '0' && *afterMajor <= '9') ++afterMajor;
  // With max "17", 17.5 is not above; with max "11.0", 11.1 is, since 1 > 0.
  bool minorWritten = afterMajor[0] == '.' && afterMajor[1] >= '0' && afterMajor[1] <= '9';
  return minorWritten && version.minor > max.minor;
}

bool TryParseReleaseFile(const char* data, std::size_t size, ReleaseVersion* release) {
  static constexpr char kKey[] = "JAVA_VERSION=";
  constexpr std::size_t kKeyLength = sizeof kKey - 1;
  std::size_t line = 0;
  while (line < size) {
    std::size_t end = line;
    while (end < size && data[end] != '\n') ++end;
    // The key must start the line and have at least one character after it, so data[at] below
    // still lies inside the line.
    if (end - line > kKeyLength && std::memcmp(data + line, kKey, kKeyLength) == 0) {
      std::size_t at = line + kKeyLength;
      if (data[at] == '"') ++at;
      ReleaseVersion found = {};
      std::size_t length = 0;
      // length + 1 keeps the final byte of the zeroed text, so it always ends in NUL.
      for (; at < end && length + 1 < sizeof found.text; ++at) {
        char c = data[at];
        if (c == '"' || c == '\r' || c == '\0') break;
        found.text[length++] = c;
      }
      // Only the first JAVA_VERSION line counts; an unreadable value fails without looking at
      // later lines.
      if (!TryParseJavaVersion(found.text, &found.version) || found.version.major == 0) return false;
      *release = found;
      return true;
    }
    line = end + 1;
  }
  return false;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the last component of path's first length characters starts.
std::size_t ComponentStart(const char* path, std::size_t length) {
  while (length > 0 && !IsSeparator(path[length - 1])) --length;
  return length;
}

// The length of the parent of path's first length characters: without the
// last component and its separator; 0 when there is no parent.
std::size_t ParentLength(const char* path, std::size_t length) {
  std::size_t start = ComponentStart(path, length);
  // start is just past the separator, so start - 1 is the parent's length; a start of 0 or 1 (only
  // a leading separator) means no parent.
  return start > 1 ? start - 1 : 0;
}

bool LastComponentIs(const char* path, std::size_t length, const char* name) {
  std::size_t start = ComponentStart(path, length);
  if (length - start != std::strlen(name)) return false;
  for (std::size_t i = start; i < length; ++i) {
    // OR-ing 0x20 lowercases ASCII letters, so "BIN" matches; name must be given in lowercase.
    if ((path[i] | 0x20) != name[i - start]) return false;
  }
  return true;
}

// The release file in the folder of path's first homeLength characters,
// joined with the separator that follows that folder in path.
bool TryReadReleaseFile(const char* path, std::size_t homeLength, ReleaseVersion* release) {
  // The + 1 keeps the separator after home: "C:/jdk/bin/server/jvm.dll" with homeLength 6 reads
  // "C:/jdk/release".
  std::string name(path, homeLength + 1);
  name += "release";
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return false;
  char data[kReleaseFileReadLimit];
  std::size_t size = std::fread(data, 1, sizeof data, file);
  std::fclose(file);
  return TryParseReleaseFile(data, size, release);
}

}  // namespace

bool TryReadRuntimeRelease(const char* libraryPath, ReleaseVersion* release) {
  // For "C:\jdk\bin\server\jvm.dll", vmFolder ends at "server", bin at "bin", and home is
  // "C:\jdk".
  std::size_t vmFolder = ParentLength(libraryPath, std::strlen(libraryPath));
  std::size_t bin = ParentLength(libraryPath, vmFolder);
  if (bin == 0 || !LastComponentIs(libraryPath, bin, "bin")) return false;
  std::size_t home = ParentLength(libraryPath, bin);
  if (home == 0) return false;
  if (TryReadReleaseFile(libraryPath, home, release)) return true;
  // For "C:\jdk\jre\bin\server\jvm.dll", "C:\jdk\jre\release" is tried first, then
  // "C:\jdk\release".
  std::size_t aboveJre = ParentLength(libraryPath, home);
  return aboveJre > 0 && LastComponentIs(libraryPath, home, "jre") &&
         TryReadReleaseFile(libraryPath, aboveJre, release);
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
    // The six bytes are the four-byte signature, then the file header's first field, the two-byte
    // machine.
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
  // A machine of 0, from a file that could not be read or is no PE image, never counts as another
  // machine.
  return machine != 0 && machine != ownMachine;
}
