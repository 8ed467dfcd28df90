#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The parts of a zip archive that the builder and the test runtime's class
// path read: the end record, the central directory and where a member's
// data lies. Every size and offset
// read from an archive is compared with the archive's own size before
// anything is allocated or read for it, so a damaged or crafted archive
// costs memory and time in proportion to its size, and is refused with a
// short English phrase in `problem`.

inline constexpr std::size_t kZipEndRecordSize = 22;
inline constexpr std::size_t kZipLongestComment = 65535;
// How much of an archive's end FindZipDirectory needs at most.
inline constexpr std::size_t kZipTailSize = kZipEndRecordSize + kZipLongestComment;
inline constexpr std::size_t kZipLocalHeaderSize = 30;

struct ZipMember {
  std::string name;
  unsigned flags = 0;   // bit 0: encrypted
  unsigned method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc32 = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint32_t localHeaderOffset = 0;
};

// Where the central directory lies, as the end record says.
struct ZipDirectoryPlace {
  unsigned count = 0;  // members
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

// Finds the end record in `tail`, the last tail.size() bytes of an archive
// of archiveSize bytes (the last kZipTailSize bytes, or all of a smaller
// archive), searching backwards from the last place it can start. False
// unless there is one and the directory it names lies in the archive before
// it.
bool FindZipDirectory(std::string_view tail, std::uint64_t archiveSize, ZipDirectoryPlace* place,
                      std::string* problem);

// Reads the members from the directory's bytes (place.size of them). False,
// with no members, unless all place.count entries are whole and each
// member's local header and data can lie before the directory.
bool ParseZipDirectory(std::string_view directory, const ZipDirectoryPlace& place,
                       std::vector<ZipMember>* members, std::string* problem);

// Where a member's data starts, from its local header (the
// kZipLocalHeaderSize bytes at member.localHeaderOffset; fewer when the
// archive ends before). False when they are not a local header or the data
// would run past the end of an archive of archiveSize bytes.
bool LocateZipMemberData(std::string_view localHeader, const ZipMember& member,
                         std::uint64_t archiveSize, std::uint64_t* dataOffset, std::string* problem);

// The same steps over a whole archive held in memory: its members, and a
// member's stored bytes (data points into archive).
bool ReadZipDirectory(std::string_view archive, std::vector<ZipMember>* members, std::string* problem);
bool ZipMemberData(std::string_view archive, const ZipMember& member, std::string_view* data,
                   std::string* problem);
