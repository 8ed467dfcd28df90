#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// File access of the builder. Failures throw BuildError naming the file.

// The whole contents of a regular file.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

// Last-write time as a FILETIME: 100 ns intervals since 1601-01-01 UTC.
std::uint64_t LastWriteTime(const std::filesystem::path& path);
void SetLastWriteTime(const std::filesystem::path& path, std::uint64_t fileTime);

// A new file written under a temporary name beside `path` and renamed over
// `path` by Commit(), so that `path` is either the complete new file or
// untouched. The temporary file is removed when Commit() is not reached.
class AtomicOutputFile {
 public:
  explicit AtomicOutputFile(const std::filesystem::path& path);
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  void Write(const std::uint8_t* data, std::size_t size);
  // Appends the whole of `source`, which must hold exactly `size` bytes,
  // through a fixed buffer; `observe` sees each stretch as it is written.
  void Append(const std::filesystem::path& source, std::uint64_t size,
              const std::function<void(const std::uint8_t*, std::size_t)>& observe);
  // Replaces bytes already written.
  void Overwrite(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
  void Commit();

 private:
  [[noreturn]] void FailWrite();

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  std::vector<std::uint8_t> buffer_;  // allocated by the first Append
};

// Writes `pieces` through an AtomicOutputFile.
void WriteFileAtomically(const std::filesystem::path& path,
                         const std::vector<std::pair<const std::uint8_t*, std::size_t>>& pieces);

// The running program's own file (argv0 serves where the system does not
// say); empty when unknown.
std::filesystem::path ThisExecutable(const char* argv0);

// A path as UTF-8 text, for messages and depfiles.
std::string PathText(const std::filesystem::path& path);
// A UTF-8 path from a configuration file or the command line.
std::filesystem::path PathFromText(const std::string& utf8);
