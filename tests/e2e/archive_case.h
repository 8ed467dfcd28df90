// Archives for launchers that a test makes itself: a zip whose members are
// stored (as the test runtime reads scripts), and the launcher's archive
// resource, written into a copy of a launcher from bytes the test knows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/support/watch/watch.h"

struct ZipMember {
  std::string name;
  std::string data;
};

inline std::uint32_t Crc32(const std::string& data) {
  static const std::vector<std::uint32_t> table = [] {
    std::vector<std::uint32_t> values(256);
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      values[n] = c;
    }
    return values;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

inline void PutLittleEndian(std::string* bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A zip archive of the members, each stored uncompressed.
inline std::string StoredZip(const std::vector<ZipMember>& members) {
  std::size_t total = 22;
  for (const ZipMember& member : members) total += 30 + 46 + 2 * member.name.size() + member.data.size();
  std::string zip;
  zip.reserve(total);
  std::string directory;
  for (const ZipMember& member : members) {
    const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
    const std::uint32_t crc = Crc32(member.data);
    const std::uint32_t size = static_cast<std::uint32_t>(member.data.size());
    const std::uint32_t nameLength = static_cast<std::uint32_t>(member.name.size());
    // Local header: signature, version 10, flags, method 0 (stored), time, date.
    PutLittleEndian(&zip, 0x04034B50, 4);
    PutLittleEndian(&zip, 10, 2);
    PutLittleEndian(&zip, 0, 2);
    PutLittleEndian(&zip, 0, 2);
    PutLittleEndian(&zip, 0, 4);
    PutLittleEndian(&zip, crc, 4);
    PutLittleEndian(&zip, size, 4);
    PutLittleEndian(&zip, size, 4);
    PutLittleEndian(&zip, nameLength, 2);
    PutLittleEndian(&zip, 0, 2);
    zip += member.name;
    zip += member.data;
    // Central directory entry.
    PutLittleEndian(&directory, 0x02014B50, 4);
    PutLittleEndian(&directory, 10, 2);
    PutLittleEndian(&directory, 10, 2);
    PutLittleEndian(&directory, 0, 2);
    PutLittleEndian(&directory, 0, 2);
    PutLittleEndian(&directory, 0, 4);
    PutLittleEndian(&directory, crc, 4);
    PutLittleEndian(&directory, size, 4);
    PutLittleEndian(&directory, size, 4);
    PutLittleEndian(&directory, nameLength, 2);
    PutLittleEndian(&directory, 0, 2);  // extra
    PutLittleEndian(&directory, 0, 2);  // comment
    PutLittleEndian(&directory, 0, 2);  // disk
    PutLittleEndian(&directory, 0, 2);  // internal attributes
    PutLittleEndian(&directory, 0, 4);  // external attributes
    PutLittleEndian(&directory, offset, 4);
    directory += member.name;
  }
  const std::uint32_t directoryOffset = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  PutLittleEndian(&zip, 0x06054B50, 4);
  PutLittleEndian(&zip, 0, 2);
  PutLittleEndian(&zip, 0, 2);
  PutLittleEndian(&zip, static_cast<std::uint32_t>(members.size()), 2);
  PutLittleEndian(&zip, static_cast<std::uint32_t>(members.size()), 2);
  PutLittleEndian(&zip, static_cast<std::uint32_t>(directory.size()), 4);
  PutLittleEndian(&zip, directoryOffset, 4);
  PutLittleEndian(&zip, 0, 2);
  return zip;
}

// A jar whose main class is the example's, com.tamo.ui.TamoLauncher, acting
// out script; padding adds a stored member of that many bytes.
inline std::string ApplicationJar(const std::string& script, std::size_t padding = 0) {
  std::vector<ZipMember> members = {{"com/tamo/ui/TamoLauncher.class", ""},
                                    {"com/tamo/ui/TamoLauncher.script", script}};
  if (padding != 0) members.push_back({"padding.bin", std::string(padding, 'p')});
  return StoredZip(members);
}

struct EmbeddedArchive {
  std::string name;
  FILETIME time;
  const std::string* data;  // large: not copied
};

// Writes the launcher's archive resource: the count, then for each archive
// its name and a zero byte, its time, its size and its data.
inline void WriteArchiveResource(const std::wstring& launcher, const std::vector<EmbeddedArchive>& archives) {
  std::size_t total = 4;
  for (const EmbeddedArchive& archive : archives) total += archive.name.size() + 1 + 12 + archive.data->size();
  std::string resource;
  resource.reserve(total);
  PutLittleEndian(&resource, static_cast<std::uint32_t>(archives.size()), 4);
  for (const EmbeddedArchive& archive : archives) {
    resource += archive.name;
    resource.push_back('\0');
    PutLittleEndian(&resource, archive.time.dwLowDateTime, 4);
    PutLittleEndian(&resource, archive.time.dwHighDateTime, 4);
    PutLittleEndian(&resource, static_cast<std::uint32_t>(archive.data->size()), 4);
    resource += *archive.data;
  }
  HANDLE update = BeginUpdateResourceW(launcher.c_str(), FALSE);
  ASSERT_NE(update, nullptr) << "error " << GetLastError();
  ASSERT_TRUE(UpdateResourceW(update, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(resource_id::kArchives),
                              MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), resource.data(),
                              static_cast<DWORD>(resource.size())));
  ASSERT_TRUE(EndUpdateResourceW(update, FALSE)) << "error " << GetLastError();
}

// 2021-06-01 12:00:00 UTC, as a FILETIME.
inline constexpr FILETIME kArchiveTime = {0xA5CAA000, 0x01D756DD};
