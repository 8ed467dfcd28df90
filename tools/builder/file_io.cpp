#include "tools/builder/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "tools/builder/build_error.h"

#ifdef _WIN32
#include <process.h>

#include "base/windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr std::uint64_t kUnixEpochInFileTime = 116444736000000000ull;  // 1970-01-01 in 100 ns since 1601

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& problem) {
  throw BuildError(PathText(path) + ": " + problem);
}

std::FILE* Open(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string PathText(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromText(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) Fail(path, "no such file");
  if (!std::filesystem::is_regular_file(status)) Fail(path, "not a regular file");
  std::unique_ptr<std::FILE, FileCloser> file(Open(path, "rb"));
  if (!file) Fail(path, std::string("cannot open: ") + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  auto size = std::filesystem::file_size(path, error);
  if (!error) bytes.resize(static_cast<std::size_t>(size));
  std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (got != bytes.size() || std::ferror(file.get())) Fail(path, "cannot read");
  // A file that grew while being read is read to its new end.
  std::uint8_t chunk[65536];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get())) bytes.insert(bytes.end(), chunk, chunk + n);
  return bytes;
}

#ifdef _WIN32

std::uint64_t LastWriteTime(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) Fail(path, "cannot read its time");
  return std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
}

void SetLastWriteTime(const std::filesystem::path& path, std::uint64_t fileTime) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail(path, "cannot set its time");
  FILETIME time{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  BOOL ok = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  if (!ok) Fail(path, "cannot set its time");
}

#else

std::uint64_t LastWriteTime(const std::filesystem::path& path) {
  struct stat s;
  if (stat(path.c_str(), &s) != 0) Fail(path, std::string("cannot read its time: ") + std::strerror(errno));
  std::int64_t units = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 10000000 + s.st_mtim.tv_nsec / 100;
  if (units < -static_cast<std::int64_t>(kUnixEpochInFileTime)) return 0;
  return static_cast<std::uint64_t>(units + static_cast<std::int64_t>(kUnixEpochInFileTime));
}

void SetLastWriteTime(const std::filesystem::path& path, std::uint64_t fileTime) {
  auto units = static_cast<std::int64_t>(fileTime) - static_cast<std::int64_t>(kUnixEpochInFileTime);
  std::int64_t seconds = units / 10000000, rest = units % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(rest * 100);
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    Fail(path, std::string("cannot set its time: ") + std::strerror(errno));
  }
}

#endif

namespace {

// Large enough that system calls cost nothing next to the copying, small
// enough to stay in the processor's cache between reading and writing.
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 18;

// Renames `from` over `to`; the problem in words when that fails.
std::string ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return "cannot replace the file";
#else
  chmod(from.c_str(), 0755);
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::string("cannot replace the file: ") + std::strerror(errno);
#endif
  return {};
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(const std::filesystem::path& path) : path_(path), temporary_(path) {
#ifdef _WIN32
  int pid = _getpid();
#else
  int pid = static_cast<int>(getpid());
#endif
  temporary_ += ".tmp" + std::to_string(pid);
  file_ = Open(temporary_, "wb");
  // The temporary file is the builder's own affair: the error names the file asked for.
  if (file_ == nullptr) {
    int code = errno;
    std::error_code error;
    std::filesystem::path directory = path.parent_path();
    if (!directory.empty() && !std::filesystem::exists(directory, error)) {
      Fail(path, "cannot create: the directory " + PathText(directory) + " does not exist");
    }
    Fail(path, std::string("cannot create: ") + std::strerror(code));
  }
  // Unbuffered: the large writes then go straight to the file, whole, instead
  // of being cut where the stream's buffer happens to end.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

AtomicOutputFile::~AtomicOutputFile() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void AtomicOutputFile::FailWrite() { Fail(path_, std::string("cannot write: ") + std::strerror(errno)); }

void AtomicOutputFile::Write(const std::uint8_t* data, std::size_t size) {
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) FailWrite();
}

void AtomicOutputFile::Append(const std::filesystem::path& source, std::uint64_t size,
                              const std::function<void(const std::uint8_t*, std::size_t)>& observe) {
  std::unique_ptr<std::FILE, FileCloser> input(Open(source, "rb"));
  if (!input) Fail(source, std::string("cannot open: ") + std::strerror(errno));
  buffer_.resize(kCopyBufferSize);
  for (std::uint64_t left = size; left > 0;) {
    std::size_t want = left < buffer_.size() ? static_cast<std::size_t>(left) : buffer_.size();
    std::size_t got = std::fread(buffer_.data(), 1, want, input.get());
    if (got == 0) Fail(source, std::ferror(input.get()) ? "cannot read" : "changed while it was embedded");
    observe(buffer_.data(), got);
    Write(buffer_.data(), got);
    left -= got;
  }
  if (std::fgetc(input.get()) != EOF) Fail(source, "changed while it was embedded");
}

void AtomicOutputFile::Overwrite(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  if (offset > 0x7FFFFFFF || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) FailWrite();
  Write(data, size);
  if (std::fseek(file_, 0, SEEK_END) != 0) FailWrite();
}

void AtomicOutputFile::Commit() {
  std::FILE* file = std::exchange(file_, nullptr);
  std::string problem;
  if (std::fclose(file) != 0) {
    problem = std::string("cannot write: ") + std::strerror(errno);
  } else {
    problem = ReplaceFile(temporary_, path_);
  }
  if (!problem.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    Fail(path_, problem);
  }
}

void WriteFileAtomically(const std::filesystem::path& path,
                         const std::vector<std::pair<const std::uint8_t*, std::size_t>>& pieces) {
  AtomicOutputFile file(path);
  for (const auto& [data, size] : pieces) file.Write(data, size);
  file.Commit();
}

std::filesystem::path ThisExecutable(const char* argv0) {
#ifdef _WIN32
  (void)argv0;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return std::filesystem::path(buffer.substr(0, length));
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self;
  // Without /proc: the command's own path, when it was started by one.
  std::string text = argv0 ? argv0 : "";
  if (text.find('/') == std::string::npos) return {};
  self = std::filesystem::absolute(text, error);
  return error ? std::filesystem::path() : self;
#endif
}
