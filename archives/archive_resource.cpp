/*
 * Parses and checks the embedded archive resource, and supplies the pure helpers the Windows
 * extraction code builds on: name checks, extraction directory, content key, write-time
 * comparison, volume prefix and path composition. TryParseArchiveResource walks the bytes once
 * with a cursor, checking each field's room before reading it, and leaves every entry's name and
 * data pointing into the resource. IsPlainFileName relies on IsDeviceName, which relies on
 * IsDeviceDigit and EqualsIgnoringCase. The step WriteTimeStep returns is the tolerance
 * SameWriteTime is given.
 */
#include "archives/archive_resource.h"

#include <cstring>

namespace {

// Smallest entry: a name's zero byte, the time and the size.
constexpr std::size_t kSmallestEntry = 1 + 8 + 4;

// Little-endian: the bytes 01 00 00 00 give 1. The caller must make sure four bytes remain.
std::uint32_t ReadU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// ASCII only: bytes above 0x7F, such as the superscripts, pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A device's number: 1 to 9, or the superscripts 1, 2 and 3, which Windows
// takes as 1 to 3: the bytes B9, B2 and B3 in Windows-1252, C2 B9, C2 B2 and
// C2 B3 in UTF-8. Both spellings are refused whatever the code page: in the
// other one each is an unusual name ("COM\xC2\xB9" is "COMÂ¹" in
// Windows-1252, a lone B9 is no UTF-8), never one an application needs.
bool IsDeviceDigit(std::string_view digit) {
  // Dropping the C2 lead byte reduces the UTF-8 spelling to the same single byte as Windows-1252:
  // "COM\xC2\xB9" leaves the digit B9.
  if (digit.size() == 2 && static_cast<unsigned char>(digit[0]) == 0xC2) digit.remove_prefix(1);
  if (digit.size() != 1) return false;
  auto byte = static_cast<unsigned char>(digit[0]);
  return (byte >= '1' && byte <= '9') || byte == 0xB9 || byte == 0xB2 || byte == 0xB3;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 open devices in every directory,
// also with an extension ("nul.jar").
bool IsDeviceName(std::string_view name) {
  // Without a dot, find gives npos and the whole name is the stem. "NUL .txt" becomes "NUL" once
  // the trailing spaces go.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (EqualsIgnoringCase(stem, device)) return true;
  }
  // Everything after the third character must be one digit, so "COM10" is no device (two bytes,
  // the first not C2).
  if (stem.size() >= 4 && IsDeviceDigit(stem.substr(3))) {
    std::string_view prefix = stem.substr(0, 3);
    return EqualsIgnoringCase(prefix, "COM") || EqualsIgnoringCase(prefix, "LPT");
  }
  return false;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  // "." and ".." name directories; "a..b.jar" is an ordinary file name.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // A zero byte is refused by the < 0x20 test before strchr, which would otherwise match its own
    // terminator.
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|;", c) != nullptr) return false;
  }
  // name is not empty here, so back() is defined.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !IsDeviceName(name);
}

bool TryParseArchiveResource(const void* bytes, std::size_t size, std::vector<ArchiveEntry>* entries,
                             ArchiveProblem* problem, std::string_view* badName) {
  entries->clear();
  *problem = ArchiveProblem::kNone;
  *badName = {};
  // Clearing again on failure means a refused resource never leaves a partial list behind.
  auto fail = [&](ArchiveProblem found) {
    entries->clear();
    *problem = found;
    return false;
  };

  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  const unsigned char* end = at + size;
  if (size < 4) return fail(ArchiveProblem::kCountIncomplete);
  // Read as signed, so a count with its top bit set is refused as negative, not as huge.
  std::int32_t count = static_cast<std::int32_t>(ReadU32(at));
  at += 4;
  if (count < 0) return fail(ArchiveProblem::kCountNegative);
  // A count that cannot fit is refused before anything is reserved for it.
  if (static_cast<std::size_t>(count) > static_cast<std::size_t>(end - at) / kSmallestEntry) {
    // With size 30, 26 bytes follow the count and 26 / 13 = 2, so a count of 3 ends here.
    return fail(ArchiveProblem::kPastEnd);
  }
  entries->reserve(static_cast<std::size_t>(count));

  for (std::int32_t i = 0; i < count; ++i) {
    // The search stops at end, so an unterminated name is never read past the resource.
    const void* zero = std::memchr(at, 0, static_cast<std::size_t>(end - at));
    if (zero == nullptr) return fail(ArchiveProblem::kNameUnterminated);
    ArchiveEntry entry;
    entry.name = std::string_view(reinterpret_cast<const char*>(at),
                                  static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - at));
    // Checked first so an empty name reports kNameEmpty, not kNameNotPlain.
    if (entry.name.empty()) return fail(ArchiveProblem::kNameEmpty);
    if (!IsPlainFileName(entry.name)) {
      *badName = entry.name;
      return fail(ArchiveProblem::kNameNotPlain);
    }
    at = static_cast<const unsigned char*>(zero) + 1;
    // Twelve bytes: the 8-byte time and the 4-byte size.
    if (end - at < 12) return fail(ArchiveProblem::kPastEnd);
    entry.timeLow = ReadU32(at);
    entry.timeHigh = ReadU32(at + 4);
    entry.size = ReadU32(at + 8);
    at += 12;
    // Compared as remaining bytes, not as at + size, so a huge size cannot wrap the pointer.
    if (static_cast<std::size_t>(end - at) < entry.size) return fail(ArchiveProblem::kPastEnd);
    entry.data = at;
    at += entry.size;
    entries->push_back(entry);
  }
  // Bytes left after count entries mean the count was too small.
  if (at != end) return fail(ArchiveProblem::kTrailingBytes);
  return true;
}

const char* DescribeArchiveProblem(ArchiveProblem problem) {
  switch (problem) {
    case ArchiveProblem::kNone:
      return "no problem";
    case ArchiveProblem::kCountIncomplete:
      return "the number of archives is incomplete";
    case ArchiveProblem::kCountNegative:
      return "the number of archives is negative";
    case ArchiveProblem::kPastEnd:
      return "an archive runs past the end of the resource";
    case ArchiveProblem::kNameUnterminated:
      return "an archive name is not terminated";
    case ArchiveProblem::kNameEmpty:
      return "an archive name is empty";
    case ArchiveProblem::kNameNotPlain:
      return "an archive name is not a plain file name";
    case ArchiveProblem::kTrailingBytes:
      return "the resource holds more than its archives";
  }
  return "unknown problem";
}

std::string ExtractionDirectory(std::int32_t mode, std::string_view temporaryDirectory, std::string_view folder) {
  if (mode == 0) return ".";
  // Folder "app": mode 1 gives ".\app", and a temporary directory "C:\Temp\" gives "C:\Temp\app".
  std::string directory(mode == 1 ? std::string_view(".\\") : temporaryDirectory);
  directory += folder;
  return directory;
}

std::string ArchiveContentKey(const ArchiveEntry& archive) {
  // FNV-1a: no defence against a made-up collision, which only someone who
  // may write to the directory anyway could bring about.
  std::uint64_t hash = 0xCBF29CE484222325u;
  // 64-bit FNV-1a offset basis and prime.
  auto add = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 0x100000001B3u; };
  for (std::uint32_t word : {archive.timeLow, archive.timeHigh, archive.size}) {
    // Each word goes in low byte first, then the data bytes follow.
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<std::uint8_t>(word >> shift));
  }
  for (std::uint32_t i = 0; i < archive.size; ++i) add(archive.data[i]);
  static constexpr char kDigits[] = "0123456789abcdef";
  char key[16];
  // i = 0 takes the top nibble (shift 60), so the 16 digits read most significant first.
  for (std::size_t i = 0; i < sizeof key; ++i) key[i] = kDigits[(hash >> (60 - 4 * i)) & 0xF];
  return std::string(key, sizeof key);
}

std::uint64_t WriteTimeStep(std::string_view fileSystemName) {
  // "FAT", "FAT12", "FAT16", "FAT32" or "exFAT", in any case.
  auto startsWith = [&fileSystemName](const char* lower) {
    std::size_t length = std::strlen(lower);
    if (fileSystemName.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
      // | 0x20 lowercases ASCII letters, so lower must be given in lowercase.
      if ((fileSystemName[i] | 0x20) != lower[i]) return false;
    }
    fileSystemName.remove_prefix(length);
    return true;
  };
  // "ex" is optional and its result ignored: "exFAT" leaves "", "FAT32" leaves "32" (both
  // 20000000, 2 s); "NTFS" or "FATX" give 1.
  startsWith("ex");
  if (!startsWith("fat")) return 1u;
  static constexpr std::string_view kWidths[] = {"", "12", "16", "32"};
  for (std::string_view width : kWidths) {
    if (fileSystemName == width) return 20000000u;
  }
  return 1u;
}

std::size_t VolumeNameLength(std::string_view fullPath) {
  // "C:\dir" gives 2.
  if (fullPath.size() >= 2 && fullPath[1] == ':') return 2;
  if (fullPath.size() < 2 || fullPath[0] != '\\' || fullPath[1] != '\\') return 0;
  std::size_t server = fullPath.find('\\', 2);
  // "\\\x" has an empty server name.
  if (server == std::string_view::npos || server == 2) return 0;
  std::size_t share = fullPath.find('\\', server + 1);
  if (share == server + 1 || server + 1 == fullPath.size()) return 0;
  // "\\srv\share\dir" gives 11, the length of "\\srv\share".
  return share == std::string_view::npos ? fullPath.size() : share;
}

bool SameWriteTime(std::uint64_t a, std::uint64_t b, std::uint64_t step) {
  // Subtracting the smaller avoids unsigned wrap. A step of 1 accepts only equal times.
  return (a > b ? a - b : b - a) < step;
}

bool ComposePath(std::string_view directory, std::string_view name, std::string* path, bool utf8) {
  path->assign(directory);
  *path += '\\';
  *path += name;
  // The path is stored whether or not it fits.
  return Utf16Length(*path, utf8) <= kMaxPathLength;
}

void AppendArchivePaths(std::string* classPath, std::string_view paths) {
  if (paths.empty()) return;
  // "lib.jar" with "a.jar;b.jar;" becomes "lib.jar;a.jar;b.jar".
  if (!classPath->empty() && classPath->back() != ';') *classPath += ';';
  if (paths.back() == ';') paths.remove_suffix(1);
  *classPath += paths;
}
