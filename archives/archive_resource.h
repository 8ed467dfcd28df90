#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ansi_text.h"

// One archive of the resource. name and data point into the resource, which
// stays mapped for the life of the process.
struct ArchiveEntry {
  std::string_view name;
  std::uint32_t timeLow;   // last-write time as a FILETIME, low half
  std::uint32_t timeHigh;  // and high half
  std::uint32_t size;
  const unsigned char* data;
};

enum class ArchiveProblem {
  kNone,
  kCountIncomplete,   // fewer than four bytes for the count
  kCountNegative,
  kPastEnd,           // an entry's fields or data run past the resource
  kNameUnterminated,  // no zero byte before the end of the resource
  kNameEmpty,
  kNameNotPlain,      // see IsPlainFileName
  kTrailingBytes,     // bytes after the last entry: the count is wrong
};

// Reads the whole resource (count, then per entry a zero-terminated name, an
// 8-byte time, a 32-bit size and the data, little-endian, unpadded) before
// anything is written, so a damaged resource is refused as a whole. On
// failure returns false with the problem, and for kNameNotPlain the name.
[[nodiscard]] bool TryParseArchiveResource(const void* bytes, std::size_t size, std::vector<ArchiveEntry>* entries,
                                           ArchiveProblem* problem, std::string_view* badName);

// A short English phrase for the problem, for the user's message.
const char* DescribeArchiveProblem(ArchiveProblem problem);

// True when name can only ever name a file inside the directory it is
// joined to: not empty, not "." or "..", no separator, drive or stream colon, no
// character Windows refuses in a name, no ';' (which would split the class
// path into two entries), no trailing dot or space (Windows
// drops those, so two names could meet in one file), and no device name such
// as NUL or COM1 (with or without an extension), which opens a device.
bool IsPlainFileName(std::string_view name);

// The extraction directory for a mode: 0 ".", 1 ".\" and the folder's
// name, any other value the temporary directory (which ends with a
// backslash) and the folder's name.
std::string ExtractionDirectory(std::int32_t mode, std::string_view temporaryDirectory, std::string_view folder);

// What an archive is written as until it is complete and has its time: its
// path with this suffix. It never ends in ".jar" or ".zip", so a class-path
// directory never lists it.
inline constexpr char kPartialSuffix[] = ".vtpart";
// Its length in UTF-16 units: ASCII, one a byte in any code page.
inline constexpr std::size_t kPartialSuffixUnits = sizeof kPartialSuffix - 1;

// The file inside an extraction directory whose lock makes work on the
// directory one process at a time. Like a partial file, never a class-path
// archive.
inline constexpr char kLockFileName[] = "extraction.vtlock";

// The name of the subdirectory an archive goes to when a different file of
// its name is in the way and cannot be replaced: 16 hexadecimal digits of a
// hash of its time, size and contents, so that only the same archive ever
// meets it there.
std::string ArchiveContentKey(const ArchiveEntry& archive);

// The step (in 100 ns units) in which a file system of this name
// (GetVolumeInformation's) keeps last-write times: 2 s for the FAT family,
// 1 (exact) for any other.
std::uint64_t WriteTimeStep(std::string_view fileSystemName);

// How long the beginning of a full path is that names the volume it lies
// on: C: for C:\..., \\server\share for a UNC path; 0 for anything else.
// That and a backslash is the root that GetVolumeInformation takes.
std::size_t VolumeNameLength(std::string_view fullPath);

// True when the two times are less than a step apart: the same time on that
// file system, whichever way it rounded.
bool SameWriteTime(std::uint64_t a, std::uint64_t b, std::uint64_t step);

// directory, a backslash and name. False when the result is longer than the
// system's path limit (in UTF-16 units; `utf8`: the ANSI code page is UTF-8);
// the full text is still stored for the message.
bool ComposePath(std::string_view directory, std::string_view name, std::string* path, bool utf8);

// classPath followed by the extracted archives' paths (each followed by ';'
// in paths): a ';' is put between them unless classPath is empty or already
// ends with one, and the final ';' of paths is dropped. Empty paths leave
// classPath unchanged.
void AppendArchivePaths(std::string* classPath, std::string_view paths);
