/*
 * Resolves names through class-path entries. The constructor splits the class-path text and, for
 * each entry ending in .jar or .zip, reads that archive's central directory once into the entry's
 * member list. Contains, CodeSource and Read then walk the entries in order, matching archive
 * members by name or opening entry path + "/" + name for directories, so the first entry that
 * holds a name wins. Read returns directory files whole and archive members only when stored,
 * finding their data through the local header. ListArchive reuses the directory reader for names
 * alone.
 */
#include "tests/jvm/class_path.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Paths are UTF-8; on Windows fopen takes the ANSI code page, so open with
// the wide-character call there.
File OpenForReading(const std::string& path) {
#ifdef _WIN32
  std::wstring wide;
  for (std::size_t i = 0; i < path.size();) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    unsigned code = c;
    // UTF-8 decoding: the lead byte's high bits give the count of continuation bytes. For "é" (C3
    // A9), extra is 1 and code starts as 0xC3 & 0x1F = 0x03; the loop then gives (0x03 << 6) |
    // 0x29 = 0xE9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) code = c & (0x3F >> extra);
    ++i;
    // A sequence cut short at the end of the path stops early, keeping only the bits read so far.
    for (int k = 0; k < extra && i < path.size(); ++k, ++i)
      code = (code << 6) | (static_cast<unsigned char>(path[i]) & 0x3F);
    // Code points above 0xFFFF become a UTF-16 surrogate pair: 0x1F600 gives 0xF600, so the pair
    // is 0xD83D and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      wide += static_cast<wchar_t>(0xD800 + (code >> 10));
      wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(code);
    }
  }
  return File(_wfopen(wide.c_str(), L"rb"));
#else
  return File(std::fopen(path.c_str(), "rb"));
#endif
}

// A short read counts as failure, so a region running past the end of the file is refused.
bool ReadAt(std::FILE* file, long offset, void* buffer, std::size_t size) {
  return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(buffer, 1, size, file) == size;
}

unsigned Little16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// The high byte is widened before shifting so that a byte of 0x80 or more does not shift into an
// int's sign bit.
unsigned long Little32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

bool EndsWithArchiveSuffix(const std::string& path) {
  // Matching ignores ASCII case only ("A.JAR" is an archive), and a path shorter than four
  // characters is never an archive.
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return suffix == ".jar" || suffix == ".zip";
}

struct Member {
  std::string name;
  unsigned method;
  unsigned long compressedSize;
  unsigned long localHeaderOffset;
};

// Reads the central directory: the end record is searched backwards over the
// largest possible archive comment (65535 bytes).
std::vector<Member> ReadCentralDirectory(std::FILE* file) {
  std::vector<Member> members;
  if (std::fseek(file, 0, SEEK_END) != 0) return members;
  long size = std::ftell(file);
  if (size < 22) return members;
  // The 22-byte end record may be followed by a comment of up to 65535 bytes. For a 100000-byte
  // file the search starts at 100000 - 22 - 65535 = 34443.
  long searchStart = size > 22 + 65535 ? size - 22 - 65535 : 0;
  std::string tail(static_cast<std::size_t>(size - searchStart), '\0');
  if (!ReadAt(file, searchStart, tail.data(), tail.size())) return members;
  long end = -1;
  // Scanning backwards picks the end-of-central-directory signature nearest the end of the file.
  for (long i = static_cast<long>(tail.size()) - 22; i >= 0; --i) {
    const auto* p = reinterpret_cast<const unsigned char*>(tail.data()) + i;
    if (Little32(p) == 0x06054B50) {
      end = i;
      break;
    }
  }
  if (end < 0) return members;
  const auto* record = reinterpret_cast<const unsigned char*>(tail.data()) + end;
  unsigned count = Little16(record + 10);
  unsigned long directorySize = Little32(record + 12);
  unsigned long directoryOffset = Little32(record + 16);
  std::string directory(directorySize, '\0');
  if (!ReadAt(file, static_cast<long>(directoryOffset), directory.data(), directory.size()))
    return members;
  std::size_t at = 0;
  // Parsing stops at the record's count, at a missing header signature, or when a header or name
  // runs past the directory; the members read so far are kept.
  for (unsigned n = 0; n < count && at + 46 <= directory.size(); ++n) {
    const auto* p = reinterpret_cast<const unsigned char*>(directory.data()) + at;
    if (Little32(p) != 0x02014B50) break;
    unsigned nameLength = Little16(p + 28);
    unsigned extraLength = Little16(p + 30);
    unsigned commentLength = Little16(p + 32);
    if (at + 46 + nameLength > directory.size()) break;
    members.push_back({directory.substr(at + 46, nameLength), Little16(p + 10), Little32(p + 20),
                       Little32(p + 42)});
    // The extra and comment fields are skipped to reach the next header.
    at += 46 + nameLength + extraLength + commentLength;
  }
  return members;
}

}  // namespace

ClassPath::ClassPath(const std::string& text, char separator) {
  std::size_t start = 0;
  // Using <= keeps a trailing empty entry: "a;" gives "a" and ".", and empty text gives a single
  // ".".
  while (start <= text.size()) {
    std::size_t stop = text.find(separator, start);
    if (stop == std::string::npos) stop = text.size();
    std::string path = text.substr(start, stop - start);
    // An empty entry means the current directory, as in Java.
    if (path.empty()) path = ".";
    Entry entry;
    entry.path = path;
    entry.isArchive = EndsWithArchiveSuffix(path);
    if (entry.isArchive) {
      // An archive that cannot be opened stays an archive entry with no members, so it never
      // matches and is not searched as a directory.
      if (File file = OpenForReading(path)) {
        for (Member& m : ReadCentralDirectory(file.get()))
          entry.members.push_back({m.name, m.method, m.compressedSize, m.localHeaderOffset});
      }
    }
    entries_.push_back(std::move(entry));
    start = stop + 1;
  }
}

bool ClassPath::Contains(const std::string& name) const {
  for (const Entry& entry : entries_) {
    if (entry.isArchive) {
      for (const ArchiveMember& member : entry.members)
        if (member.name == name) return true;
    } else if (OpenForReading(entry.path + "/" + name)) {
      return true;
    }
  }
  return false;
}

std::string ClassPath::CodeSource(const std::string& name) const {
  for (const Entry& entry : entries_) {
    bool holds = false;
    if (entry.isArchive) {
      for (const ArchiveMember& member : entry.members)
        if (member.name == name) holds = true;
    } else {
      holds = static_cast<bool>(OpenForReading(entry.path + "/" + name));
    }
    if (!holds) continue;
    // "C:\lib\a.jar" gives "file:/C:/lib/a.jar"; a directory "C:\classes" gives
    // "file:/C:/classes/".
    std::string url = "file:/" + entry.path;
    for (char& c : url)
      if (c == '\\') c = '/';
    if (!entry.isArchive && url.back() != '/') url += '/';
    return url;
  }
  return {};
}

std::optional<std::string> ClassPath::Read(const std::string& name, bool* unreadable) const {
  if (unreadable) *unreadable = false;
  for (const Entry& entry : entries_) {
    if (!entry.isArchive) {
      File file = OpenForReading(entry.path + "/" + name);
      if (!file) continue;
      std::string bytes;
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
      return bytes;
    }
    for (const ArchiveMember& member : entry.members) {
      if (member.name != name) continue;
      File file = OpenForReading(entry.path);
      unsigned char header[30];
      // A compressed member, an unopenable archive or a bad local header ends the search as
      // unreadable; later entries are not tried.
      if (member.method != 0 || !file ||
          !ReadAt(file.get(), static_cast<long>(member.localHeaderOffset), header, sizeof header) ||
          Little32(header) != 0x04034B50) {
        if (unreadable) *unreadable = true;
        return std::nullopt;
      }
      // The data follows the 30-byte local header plus its own name and extra lengths, which may
      // differ from the central directory's.
      long dataOffset = static_cast<long>(member.localHeaderOffset) + 30 + Little16(header + 26) +
                        Little16(header + 28);
      std::string bytes(member.compressedSize, '\0');
      if (!ReadAt(file.get(), dataOffset, bytes.data(), bytes.size())) {
        if (unreadable) *unreadable = true;
        return std::nullopt;
      }
      return bytes;
    }
  }
  // When no entry holds the name, unreadable stays false.
  return std::nullopt;
}

std::vector<std::string> ListArchive(const std::string& path) {
  std::vector<std::string> names;
  if (File file = OpenForReading(path))
    for (Member& m : ReadCentralDirectory(file.get())) names.push_back(m.name);
  return names;
}
