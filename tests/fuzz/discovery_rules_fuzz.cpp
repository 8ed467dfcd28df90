// The runtime discovery's rules and the configuration's numbers, on text
// from the registry, directory names, the configuration and runtime files.
// The first byte chooses:
//   0: a version text and a required JNI version text ("candidate\0required"):
//      versions parse into capped numbers and compare as an order.
//   1: a runtime library's first bytes, read for its machine.
//   2: a number and a hexadecimal text of the configuration.
//   3: a runtime's release file, and a version against a jvm-max-version
//      made of the first bytes.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/config_values.h"
#include "runtime/discovery_rules.h"

namespace {

// The number at the start of text as the rules read it: digits, capped.
bool LeadingNumber(const std::string& text, std::size_t* at, std::int32_t* value) {
  std::size_t start = *at;
  std::int64_t number = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    number = std::min<std::int64_t>(number * 10 + (text[*at] - '0'), INT32_MAX);
    ++*at;
  }
  *value = static_cast<std::int32_t>(number);
  return *at > start;
}

void CheckVersions(const std::string& candidate, const std::string& required) {
  JavaVersion version{-1, -1};
  bool parsed = TryParseJavaVersion(candidate.c_str(), &version);
  std::size_t at = 0;
  std::int32_t major = 0;
  if (parsed != LeadingNumber(candidate, &at, &major)) std::abort();
  if (!parsed) {
    if (version.major != -1 || version.minor != -1) std::abort();
    if (IsJavaVersionAcceptable(candidate.c_str(), required.c_str())) std::abort();
    return;
  }
  // Numbers beyond any real version are capped, never wrapped.
  if (version.major < 0 || version.minor < 0 || version.major > 999999 || version.minor > 999999) std::abort();
  if ((major >= 100000) != (version.major >= 100000) || (major < 100000 && major != version.major)) std::abort();

  JavaVersion needed = RequiredJavaVersion(required.c_str());
  if (needed.major < 0 || needed.major > 0xFFFF || needed.minor < 0 || needed.minor > 0xFFFF) std::abort();
  bool acceptable = IsJavaVersionAcceptable(candidate.c_str(), required.c_str());
  bool expected = version.major != needed.major ? version.major > needed.major : version.minor >= needed.minor;
  if (acceptable != expected) std::abort();
  // Every version passes no requirement.
  if (!IsJavaVersionAcceptable(candidate.c_str(), "")) std::abort();
}

// One file per fuzzing process, removed when the process ends.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    const char* directory = std::getenv("TMPDIR");
    path = std::string(directory && *directory ? directory : "/tmp") + "/discovery_rules_fuzz_" +
           std::to_string(getpid()) + ".dll";
  }
  ~ScratchFile() { std::remove(path.c_str()); }
};

void CheckMachine(const std::uint8_t* data, std::size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  // The machine field follows "PE\0\0" at e_lfanew, when that lies in the file.
  std::uint16_t expected = 0;
  if (size >= 64 && data[0] == 'M' && data[1] == 'Z') {
    std::uint32_t offset = data[0x3C] | data[0x3D] << 8 | data[0x3E] << 16 | std::uint32_t{data[0x3F]} << 24;
    if (offset > 0 && offset + std::uint64_t{6} <= size && data[offset] == 'P' &&
        data[offset + 1] == 'E' && data[offset + 2] == 0 && data[offset + 3] == 0)
      expected = static_cast<std::uint16_t>(data[offset + 4] | data[offset + 5] << 8);
  }
  if (ReadPeMachine(path.c_str()) != expected) std::abort();
  if (IsBuiltForOtherMachine(path.c_str(), 0x014C) != (expected != 0 && expected != 0x014C)) std::abort();
}

void CheckNumbers(const std::string& text) {
  std::int32_t number = ParseNumber(text);
  std::int32_t hexadecimal = ParseHexadecimal(text);
  // Text without a digit of either kind gives 0.
  if (text.find_first_of("0123456789") == std::string::npos && number != 0) std::abort();
  if (text.find_first_of("0123456789abcdefABCDEF") == std::string::npos && hexadecimal != 0) std::abort();
  // A flag is false only for a leading '0'.
  if (ParseFlag(text) != (text.empty() || text[0] != '0')) std::abort();

  // Any 32-bit value written as the builder writes it reads back.
  if (text.size() < 4) return;
  std::uint32_t value = static_cast<std::uint8_t>(text[0]) | static_cast<std::uint8_t>(text[1]) << 8 |
                        static_cast<std::uint8_t>(text[2]) << 16 |
                        static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
  char written[32];
  std::snprintf(written, sizeof written, "%d", static_cast<std::int32_t>(value));
  if (ParseNumber(written) != static_cast<std::int32_t>(value)) std::abort();
  std::snprintf(written, sizeof written, "0x%08X", value);
  if (ParseHexadecimal(written) != static_cast<std::int32_t>(value)) std::abort();
  std::snprintf(written, sizeof written, "%x", value);
  if (ParseHexadecimal(written) != static_cast<std::int32_t>(value)) std::abort();
}

void CheckRelease(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  ReleaseVersion release = {};
  // The parser sees exactly size bytes, no terminator.
  std::vector<char> exact(text, text + size);
  if (TryParseReleaseFile(exact.data(), exact.size(), &release)) {
    std::size_t length = strnlen(release.text, sizeof release.text);
    if (length == 0 || length >= sizeof release.text) std::abort();
    // The value read back is one of the file's.
    if (std::string(text, size).find("JAVA_VERSION=") == std::string::npos) std::abort();
    if (std::string(text, size).find(release.text) == std::string::npos) std::abort();
    if (release.version.major <= 0 || release.version.minor < 0) std::abort();
    JavaVersion parsed;
    if (!TryParseJavaVersion(release.text, &parsed) || parsed.major != release.version.major ||
        parsed.minor != release.version.minor)
      std::abort();
  }
  // A maximum never holds back an unknown version, and a version equal to
  // the maximum is never above it.
  std::string max = std::string(text, size).substr(0, std::min<std::size_t>(size, 12));
  max = max.substr(0, max.find('\0'));
  if (IsAboveMaxVersion(JavaVersion{}, max.c_str())) std::abort();
  JavaVersion same;
  if (TryParseJavaVersion(max.c_str(), &same) && IsAboveMaxVersion(same, max.c_str())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: {
      std::size_t zero = text.find('\0');
      std::string candidate = text.substr(0, zero);
      std::string required = zero == std::string::npos ? std::string() : text.substr(zero + 1);
      CheckVersions(candidate, required.substr(0, required.find('\0')));
      break;
    }
    case 1:
      CheckMachine(data + 1, size - 1);
      break;
    case 3:
      CheckRelease(data + 1, size - 1);
      break;
    default:
      CheckNumbers(text.substr(0, text.find('\0')));
      break;
  }
  return 0;
}
