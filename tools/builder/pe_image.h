#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/builder/resources.h"

class AtomicOutputFile;

struct PeSection {
  char name[8] = {};
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawPointer = 0;
  std::uint32_t characteristics = 0;
};

// An executable read into memory, with its headers checked: PE32 (i386) or
// PE32+ (x86-64), an executable image (not a DLL) below 2 GB, sections
// inside the file, in address order below 2 GB and not sharing file data, no
// COFF symbol table, and nothing after the last section but an optional
// signature. Every check failure throws BuildError naming `fileName`.
class PeImage {
 public:
  PeImage(std::vector<std::uint8_t> bytes, std::string fileName);

  bool Is64() const { return is64_; }
  // Marked for the console subsystem (a console launcher).
  bool IsConsole() const;
  const std::string& FileName() const { return fileName_; }
  const std::vector<PeSection>& Sections() const { return sections_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  // Every resource of the image's resource directory (empty when there is
  // none). Throws BuildError when the directory is malformed: anything
  // outside its section or the file, a table or entry reached twice, data
  // shared between resources.
  std::vector<Resource> ReadResources() const;

 private:
  friend class ConfiguredImage;

  std::uint32_t DataDirectoryOffset(int index) const;  // file offset of the entry, 0 when absent
  // File offset of `size` bytes at `rva`, throwing when they are not inside one section's raw data.
  std::size_t OffsetOfRva(std::uint32_t rva, std::uint32_t size, const char* what) const;
  [[noreturn]] void Fail(const std::string& problem) const;

  std::vector<std::uint8_t> bytes_;
  std::string fileName_;
  bool is64_ = false;
  std::uint32_t peOffset_ = 0;
  std::uint32_t optionalOffset_ = 0;
  std::uint32_t sectionTableOffset_ = 0;
  std::uint32_t dataDirectoryCount_ = 0;
  std::uint32_t fileAlignment_ = 0;
  std::uint32_t sectionAlignment_ = 0;
  std::uint32_t sizeOfHeaders_ = 0;
  std::uint32_t rawEnd_ = 0;  // end of the last section's raw data: the image without signature
  std::vector<PeSection> sections_;
};

// The output image: the input's headers and sections with the old resource
// section retired and a new one, holding `resources`, placed last. The file
// is kept as a list of pieces, so that neither the input's sections nor the
// resources are copied in memory and streamed files are read only by WriteTo.
class ConfiguredImage {
 public:
  ConfiguredImage(const PeImage& input, std::vector<Resource> resources);

  std::uint64_t Size() const { return size_; }
  // Marks the output for the console subsystem or the windowed one: the
  // launcher shows its messages and the application's output where that
  // puts them. Before WriteTo.
  void SetConsole(bool console);
  // Writes the file, computing the checksum on the way and putting it into
  // the header last, and closes it; the caller commits it. The input must
  // still live.
  void WriteTo(AtomicOutputFile& file) const;
  // The same file in memory, checksum included; only for resources held in
  // memory (no streamed file), as tests and fuzzing build them.
  std::vector<std::uint8_t> ToBytes() const;

 private:
  // Bytes in memory, or (`file` set) the contents of a streamed file.
  struct Piece {
    const std::uint8_t* data;
    std::size_t size;
    const StreamedFile* file;
  };
  void Add(const std::uint8_t* data, std::size_t size);
  void AddZeros(std::uint64_t size);

  std::vector<Resource> resources_;
  std::vector<std::uint8_t> headers_;
  std::vector<std::uint8_t> directory_;
  std::vector<std::uint8_t> zeros_;
  std::vector<Piece> pieces_;
  std::uint64_t size_ = 0;
  std::uint32_t checksumOffset_ = 0;
  std::uint32_t subsystemOffset_ = 0;
};

// The PE checksum, fed the file's bytes in order in pieces of any size: a
// sum of little-endian 16-bit words with end-around carry, plus the length.
// The 4 bytes at `fieldOffset` (the checksum field) count as zero.
class PeChecksum {
 public:
  explicit PeChecksum(std::uint64_t fieldOffset) : fieldOffset_(fieldOffset) {}
  void Add(const std::uint8_t* data, std::size_t size);
  std::uint32_t Value() const;

 private:
  std::uint64_t fieldOffset_;
  std::uint64_t sum_ = 0;
  std::uint64_t position_ = 0;
  int pending_ = -1;  // the low byte of a word split between two pieces
};
