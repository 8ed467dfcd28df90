/*
 * Reads a zip archive's layout without trusting its numbers. FindZipDirectory locates the end
 * record in the archive's tail, ParseZipDirectory turns the central directory that the record
 * names into ZipMember entries, and LocateZipMemberData finds where a member's data starts from
 * its local header. Each of the three takes only the bytes it needs, so a caller can read those
 * bytes from a file in that order; ReadZipDirectory and ZipMemberData chain the three over an
 * archive held in memory. Every failure goes through Refuse, which sets `problem` and returns
 * false.
 */
#include "tools/builder/zip_directory.h"

namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kEntrySignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::size_t kEntrySize = 46;

// Zip fields are little-endian, and the bytes are read as unsigned so that none is sign-extended.
unsigned Little16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8);
}

std::uint32_t Little32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Lets each check set its message and fail in one statement.
bool Refuse(std::string* problem, const char* text) {
  *problem = text;
  return false;
}

}  // namespace

bool FindZipDirectory(std::string_view tail, std::uint64_t archiveSize, ZipDirectoryPlace* place,
                      std::string* problem) {
  // A tail longer than the archive would make recordOffset wrap below.
  if (tail.size() > archiveSize || tail.size() < kZipEndRecordSize)
    return Refuse(problem, "too short for an end record");
  // The last record that names a directory inside the archive: a comment
  // may hold the record's signature too.
  const char* found = nullptr;
  // Starts at tail.size() - 22, the last offset where a whole record fits, and counts down to 0.
  for (std::size_t i = tail.size() - kZipEndRecordSize + 1; i-- > 0;) {
    const char* record = tail.data() + i;
    if (Little32(record) != kEndSignature) continue;
    ZipDirectoryPlace candidate;
    // Offsets 10, 12 and 16 of the end record: the total entry count, the directory's size and the
    // directory's offset.
    candidate.count = Little16(record + 10);
    candidate.size = Little32(record + 12);
    candidate.offset = Little32(record + 16);
    // 64-bit sums: offset and size each reach 4 GB.
    std::uint64_t recordOffset = archiveSize - tail.size() + i;
    const char* fault = nullptr;
    // The directory must end at or before the record: in a 1000-byte archive with no comment the
    // record starts at 978, so a directory at 900 may take at most 78 bytes.
    if (std::uint64_t{candidate.offset} + candidate.size > recordOffset) {
      fault = "its central directory lies outside the archive";
    } else if (std::uint64_t{candidate.count} * kEntrySize > candidate.size) {
      // Each entry takes 46 bytes at least: a count that cannot fit is
      // refused before anything is reserved for it.
      fault = "its central directory is shorter than its entries";
    } else {
      *place = candidate;
      return true;
    }
    // When no candidate passes, the fault reported is that of the last record in the archive,
    // which is the first one met.
    if (found == nullptr) found = fault;
  }
  return Refuse(problem, found != nullptr ? found : "no end record");
}

bool ParseZipDirectory(std::string_view directory, const ZipDirectoryPlace& place,
                       std::vector<ZipMember>* members, std::string* problem) {
  members->clear();
  // Exactly place.size bytes are expected, as ReadZipDirectory cuts them.
  if (directory.size() != place.size) return Refuse(problem, "its central directory is incomplete");
  // Repeats FindZipDirectory's check, so the reserve below is bounded by the directory's size
  // within this function itself.
  if (std::uint64_t{place.count} * kEntrySize > directory.size())
    return Refuse(problem, "its central directory is shorter than its entries");
  members->reserve(place.count);
  std::size_t at = 0;
  for (unsigned n = 0; n < place.count; ++n) {
    const char* p = directory.data() + at;
    // `at` never passes the directory's size, so the subtraction cannot wrap.
    if (directory.size() - at < kEntrySize || Little32(p) != kEntrySignature) {
      // Members are cleared on every failure, so a caller never gets a partial list.
      members->clear();
      return Refuse(problem, "a central directory entry is damaged");
    }
    std::size_t nameLength = Little16(p + 28);
    // 46 fixed bytes plus the lengths of the name, extra field and comment, read at offsets 28, 30
    // and 32.
    std::size_t entrySize = kEntrySize + nameLength + Little16(p + 30) + Little16(p + 32);
    if (directory.size() - at < entrySize) {
      members->clear();
      return Refuse(problem, "a central directory entry is damaged");
    }
    ZipMember member;
    member.flags = Little16(p + 8);
    member.method = Little16(p + 10);
    member.crc32 = Little32(p + 16);
    member.compressedSize = Little32(p + 20);
    member.uncompressedSize = Little32(p + 24);
    // Only the local header's fixed 30 bytes are counted below; its name and extra field are
    // bounded later, by LocateZipMemberData against the archive's size.
    member.localHeaderOffset = Little32(p + 42);
    // A member's local header and data come before the directory.
    if (std::uint64_t{member.localHeaderOffset} + kZipLocalHeaderSize + member.compressedSize >
        place.offset) {
      members->clear();
      return Refuse(problem, "a member lies outside the archive");
    }
    member.name.assign(p + kEntrySize, nameLength);
    members->push_back(std::move(member));
    at += entrySize;
  }
  return true;
}

bool LocateZipMemberData(std::string_view localHeader, const ZipMember& member,
                         std::uint64_t archiveSize, std::uint64_t* dataOffset, std::string* problem) {
  if (localHeader.size() < kZipLocalHeaderSize || Little32(localHeader.data()) != kLocalSignature)
    return Refuse(problem, "no local header at the member's offset");
  // Offsets 26 and 28 of the local header give its own name and extra-field lengths, which may
  // differ from the directory's; the data follows them.
  std::uint64_t offset = std::uint64_t{member.localHeaderOffset} + kZipLocalHeaderSize +
                         Little16(localHeader.data() + 26) + Little16(localHeader.data() + 28);
  // The subtraction comes after the first test, so it cannot wrap.
  if (offset > archiveSize || archiveSize - offset < member.compressedSize)
    return Refuse(problem, "the member's data runs past the end of the archive");
  *dataOffset = offset;
  return true;
}

bool ReadZipDirectory(std::string_view archive, std::vector<ZipMember>* members, std::string* problem) {
  members->clear();
  // The end record and a comment of the longest length fit in the last kZipTailSize bytes.
  std::string_view tail = archive.substr(archive.size() > kZipTailSize ? archive.size() - kZipTailSize : 0);
  ZipDirectoryPlace place;
  if (!FindZipDirectory(tail, archive.size(), &place, problem)) return false;
  // FindZipDirectory has put offset + size at or before the record, inside the archive, so substr
  // gets all place.size bytes.
  return ParseZipDirectory(archive.substr(place.offset, place.size), place, members, problem);
}

bool ZipMemberData(std::string_view archive, const ZipMember& member, std::string_view* data,
                   std::string* problem) {
  // Keeps substr from throwing; a header cut short by the archive's end gives fewer than 30 bytes,
  // which LocateZipMemberData refuses.
  if (member.localHeaderOffset > archive.size())
    return Refuse(problem, "no local header at the member's offset");
  std::string_view header = archive.substr(member.localHeaderOffset, kZipLocalHeaderSize);
  std::uint64_t offset = 0;
  if (!LocateZipMemberData(header, member, archive.size(), &offset, problem)) return false;
  *data = archive.substr(static_cast<std::size_t>(offset), member.compressedSize);
  return true;
}
