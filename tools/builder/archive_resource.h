#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One embedded archive: the plain file name (in the launcher's code page:
// Windows-1252, or UTF-8), its last-write time as a FILETIME (100 ns since
// 1601-01-01 UTC) and its contents.
struct EmbeddedArchive {
  std::string name;
  std::uint64_t lastWriteTime = 0;
  std::vector<std::uint8_t> data;
};

// The archive resource: a 32-bit count, then per archive the name with its
// zero byte, the 8-byte time, a 32-bit size and the data, all little-endian
// and unpadded. No archives is written as a single zero byte, which the
// launcher reads as "none".
std::vector<std::uint8_t> MakeArchiveResource(const std::vector<EmbeddedArchive>& archives);

// The inverse; throws BuildError naming `fileName` when the bytes do not
// describe exactly a list of archives with distinct plain file names (no
// directory, drive or character Windows refuses in a name).
std::vector<EmbeddedArchive> ReadArchiveResource(const std::vector<std::uint8_t>& bytes, const std::string& fileName);
