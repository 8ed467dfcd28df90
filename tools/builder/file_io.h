#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// File access of the builder. Failures throw BuildError naming the file.

// The whole contents of a regular file of at most `limit` bytes; a larger
// one is refused before anything is read, naming the limit, whose purpose
// `what` gives ("a configuration file").
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::uint64_t limit, const char* what);
// The same for a launcher, up to the largest image the builder reads.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path);

// A file read in pieces, for the parts of a large file that matter (a jar's
// directory and one member).
class InputFile {
 public:
  explicit InputFile(const std::filesystem::path& path);  // throws when it cannot be opened
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uint64_t Size() const { return size_; }
  // `size` bytes from `offset`; throws BuildError naming the file unless all
  // of them are read.
  std::string Read(std::uint64_t offset, std::size_t size);

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

// A size limit in words: "16 MB".
std::string SizeText(std::uint64_t bytes);

// Last-write time as a FILETIME: 100 ns intervals since 1601-01-01 UTC.
std::uint64_t LastWriteTime(const std::filesystem::path& path);
void SetLastWriteTime(const std::filesystem::path& path, std::uint64_t fileTime);

// A new file written under a temporary name beside `path` and renamed over
// `path` by Commit(), so that `path` is either the complete new file or
// untouched. The temporary file is removed when Commit() is not reached.
// Where `path` is a symbolic link, the file it leads to is replaced and the
// link kept. The file gets the permissions a new file gets from the umask:
// 0777 & ~umask for an executable, 0666 & ~umask for any other.
class AtomicOutputFile {
 public:
  enum class Kind { kData, kExecutable };
  explicit AtomicOutputFile(const std::filesystem::path& path, Kind kind = Kind::kData);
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
  // Completes the file under its temporary name: what can fail in writing
  // has failed by then. Commit() does it when it has not been done.
  void Close();
  // After Close(): the file's last-write time (see LastWriteTime).
  void SetTime(std::uint64_t fileTime);
  void Commit();

 private:
  [[noreturn]] void FailWrite();

  std::filesystem::path path_;    // as given, for messages
  std::filesystem::path target_;  // what is replaced: path_, or where its links lead
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;  // open until Close()
  bool pending_ = false;        // the temporary file exists and is not yet renamed
  std::vector<std::uint8_t> buffer_;  // allocated by the first Append
};

// Writes `pieces` through an AtomicOutputFile.
void WriteFileAtomically(const std::filesystem::path& path,
                         const std::vector<std::pair<const std::uint8_t*, std::size_t>>& pieces);

// Several outputs of one command, each complete under its temporary name
// before any is put in place: a failure on the way leaves none of them.
class OutputFiles {
 public:
  // A new output; the reference lives as long as this object.
  AtomicOutputFile& Add(const std::filesystem::path& path, AtomicOutputFile::Kind kind = AtomicOutputFile::Kind::kData);
  // Writes `data` as a whole new output, closed at once.
  AtomicOutputFile& Add(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);
  // Closes every output, then renames each into place.
  void CommitAll();

 private:
  std::vector<std::unique_ptr<AtomicOutputFile>> files_;
};

// The running program's own file with every link resolved (argv0 serves
// where the system does not say); empty when unknown.
std::filesystem::path ThisExecutable(const char* argv0);
// The file a POSIX shell ran for the command `argv0`, links resolved: the
// path itself when it holds a '/', else the first executable of that name
// in `searchPath` (PATH's value; may be null). Empty when there is none.
std::filesystem::path ExecutableFromCommand(const std::string& argv0, const char* searchPath);

// A path as UTF-8 text, for messages and depfiles.
std::string PathText(const std::filesystem::path& path);
// A UTF-8 path from a configuration file or the command line.
std::filesystem::path PathFromText(const std::string& utf8);
