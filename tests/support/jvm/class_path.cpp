/*
 * Provides a Java-style class path over directories and stored .jar/.zip archives. The constructor
 * splits the path text and reads each archive's central directory once, through the zip_directory
 * helpers, keeping a member list per entry. Lookups then walk the entries in order. A directory is
 * probed by opening the file, and an archive is probed by member name. Read pulls a member's
 * stored bytes by reopening the archive and locating its data past the local header. Every open
 * goes through one helper that turns UTF-8 paths into wide ones on Windows.
 */
#include "tests/support/jvm/class_path.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

// Deleter for the unique_ptr below, so every early return closes the file; unique_ptr never calls
// it for a null pointer.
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
    // The lead byte gives the count of continuation bytes (0xE2 gives 2), and the mask 0x3F >>
    // extra keeps its payload bits (0x0F for 2).
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) code = c & (0x3F >> extra);
    ++i;
    // A sequence cut short by the end of the path is decoded from the bytes that remain.
    for (int k = 0; k < extra && i < path.size(); ++k, ++i)
      code = (code << 6) | (static_cast<unsigned char>(path[i]) & 0x3F);
    // Code points past U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
    // 0xD83D then 0xDE00.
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

// Seeks, then reads exactly `size` bytes; a short read counts as failure.
bool ReadAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t size) {
  return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
         std::fread(buffer, 1, size, file) == size;
}

// The file's size; false when it cannot be had.
bool SizeOf(std::FILE* file, std::uint64_t* size) {
  // Leaves the file position at the end, so every caller seeks again before reading.
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  long end = std::ftell(file);
  if (end < 0) return false;
  *size = static_cast<std::uint64_t>(end);
  return true;
}

bool EndsWithArchiveSuffix(const std::string& path) {
  // The last four characters are compared after folding ASCII capitals, so "A.JAR" counts as an
  // archive.
  if (path.size() < 4) return false;
  std::string suffix = path.substr(path.size() - 4);
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return suffix == ".jar" || suffix == ".zip";
}

// Reads the central directory: the end record is searched backwards over the
// largest possible archive comment. Nothing is allocated for a size the
// archive states before it is known to fit in the file.
bool ReadCentralDirectory(std::FILE* file, std::vector<ZipMember>* members, std::string* problem) {
  // Cleared first, so a failing archive ends with no members rather than a partial list.
  members->clear();
  std::uint64_t size = 0;
  if (!SizeOf(file, &size)) {
    *problem = "it cannot be read";
    return false;
  }
  // At most kZipTailSize bytes are read from the end; a shorter file is read whole, so size -
  // tail.size() cannot go below zero.
  std::string tail(static_cast<std::size_t>(size < kZipTailSize ? size : kZipTailSize), '\0');
  if (!ReadAt(file, size - tail.size(), tail.data(), tail.size())) {
    *problem = "it cannot be read";
    return false;
  }
  ZipDirectoryPlace place;
  // FindZipDirectory checks the end record against the real file size, so place.size below is a
  // size the file can hold.
  if (!FindZipDirectory(tail, size, &place, problem)) return false;
  std::string directory(place.size, '\0');
  if (!ReadAt(file, place.offset, directory.data(), directory.size())) {
    *problem = "it cannot be read";
    return false;
  }
  return ParseZipDirectory(directory, place, members, problem);
}

// The stored bytes of one member of the archive in `file`.
bool ReadMember(std::FILE* file, const ZipMember& member, std::string* bytes, std::string* problem) {
  // Only stored members (method 0) are served; this text reaches the caller through Read's
  // `unreadable`.
  if (member.method != 0) {
    *problem = "it is compressed; store it";
    return false;
  }
  std::uint64_t size = 0;
  char header[kZipLocalHeaderSize];
  std::size_t got = 0;
  // A failed size or seek leaves got at 0, and LocateZipMemberData then reports the short header.
  if (SizeOf(file, &size) && std::fseek(file, static_cast<long>(member.localHeaderOffset), SEEK_SET) == 0)
    got = std::fread(header, 1, sizeof header, file);
  std::uint64_t dataOffset = 0;
  if (!LocateZipMemberData(std::string_view(header, got), member, size, &dataOffset, problem))
    return false;
  // For a stored member the compressed size is the data's length.
  bytes->assign(member.compressedSize, '\0');
  if (!ReadAt(file, dataOffset, bytes->data(), bytes->size())) {
    *problem = "it cannot be read";
    return false;
  }
  return true;
}

}  // namespace

ClassPath::ClassPath(const std::string& text, char separator) {
  std::size_t start = 0;
  // The <= test makes a trailing separator, or empty text, yield one more empty entry: "a;" gives
  // "a" and ".".
  while (start <= text.size()) {
    std::size_t stop = text.find(separator, start);
    if (stop == std::string::npos) stop = text.size();
    std::string path = text.substr(start, stop - start);
    // An empty entry means the current directory, as in Java.
    if (path.empty()) path = ".";
    Entry entry;
    entry.path = path;
    entry.isArchive = EndsWithArchiveSuffix(path);
    // A missing archive holds nothing and is no fault, as in Java.
    if (entry.isArchive) {
      // An archive that opens but does not parse keeps its reason in refusal and holds no members;
      // one that does not open keeps neither.
      if (File file = OpenForReading(path)) ReadCentralDirectory(file.get(), &entry.members, &entry.refusal);
    }
    entries_.push_back(std::move(entry));
    // After the last entry stop equals the text's size, so start passes it and the loop ends.
    start = stop + 1;
  }
}

bool ClassPath::Contains(const std::string& name) const {
  // Entries are searched in class path order; in a directory, a hit is any file that opens for
  // reading at path/name.
  for (const Entry& entry : entries_) {
    if (entry.isArchive) {
      for (const ZipMember& member : entry.members)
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
      for (const ZipMember& member : entry.members)
        if (member.name == name) holds = true;
    } else {
      holds = static_cast<bool>(OpenForReading(entry.path + "/" + name));
    }
    if (!holds) continue;
    // The URL is built as text: C:\lib\a.jar becomes file:/C:/lib/a.jar, and a directory also gets
    // a trailing slash.
    std::string url = "file:/" + entry.path;
    for (char& c : url)
      if (c == '\\') c = '/';
    if (!entry.isArchive && url.back() != '/') url += '/';
    return url;
  }
  return {};
}

std::optional<std::string> ClassPath::Read(const std::string& name, std::string* unreadable) const {
  // Cleared up front, so it stays empty when no entry holds the name.
  if (unreadable) unreadable->clear();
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
    for (const ZipMember& member : entry.members) {
      if (member.name != name) continue;
      // The archive is reopened for each read, while its member list is the one read by the
      // constructor.
      File file = OpenForReading(entry.path);
      std::string bytes;
      // Preset so that a failed open reports this text, since ReadMember is not called then.
      std::string problem = "it cannot be read";
      if (!file || !ReadMember(file.get(), member, &bytes, &problem)) {
        if (unreadable) *unreadable = problem;
        return std::nullopt;
      }
      return bytes;
    }
  }
  return std::nullopt;
}

std::vector<std::string> ClassPath::RefusedArchives() const {
  std::vector<std::string> lines;
  // Only archive entries ever set refusal, so directories never appear here.
  for (const Entry& entry : entries_)
    if (!entry.refusal.empty()) lines.push_back(entry.path + ": " + entry.refusal);
  return lines;
}

std::vector<std::string> ListArchive(const std::string& path) {
  std::vector<std::string> names;
  std::vector<ZipMember> members;
  std::string problem;
  // Gives names only; when the directory cannot be read, the list stays empty and the reason is
  // dropped.
  if (File file = OpenForReading(path)) {
    if (ReadCentralDirectory(file.get(), &members, &problem))
      for (ZipMember& m : members) names.push_back(m.name);
  }
  return names;
}
