/*
 * Gives the builder its file access: whole-file and piecewise reads with size limits, last-write
 * times as FILETIME values on both platforms, and outputs written under a temporary name and then
 * renamed into place. AtomicOutputFile owns a temporary file from construction until Commit().
 * Write, Append and Overwrite go to that file, Close ends writing, SetTime stamps the closed file,
 * and Commit renames it over the target. SetTime therefore belongs between Close and Commit.
 * OutputFiles closes all of its outputs before renaming any. Every failure goes through Fail,
 * which throws BuildError beginning with the path's UTF-8 text.
 */
#include "tools/builder/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "tools/builder/build_error.h"
#include "tools/builder/cp1252.h"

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
// The largest executable Windows loads (2 GB) less one byte.
constexpr std::uint64_t kLargestLauncher = 0x7FFFFFFF;

#ifdef _WIN32
// The system's words for an error code, as UTF-8 without the final period.
std::string SystemErrorText(DWORD code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER, FormatMessageW allocates the text itself and stores its
  // address through the buffer argument, hence the cast of &text. The text is released with
  // LocalFree once it has been copied.
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // On failure FormatMessageW returns 0 and leaves text null, so the copy is empty and only the
  // number is reported. wchar_t is 16 bits on Windows, matching char16_t.
  std::u16string words(reinterpret_cast<const char16_t*>(text), text ? length : 0);
  if (text != nullptr) LocalFree(text);
  // System messages end in a period and a line break; trimming them lets the words sit inside a
  // longer sentence.
  while (!words.empty() && (words.back() == u'\r' || words.back() == u'\n' || words.back() == u' ' || words.back() == u'.')) {
    words.pop_back();
  }
  // The result is "<words> (error 5)" when the system has words for the code, and "error 5" when
  // it has none.
  std::string result = words.empty() ? std::string("error ") : Utf16ToUtf8(words) + " (error ";
  return result + std::to_string(code) + (words.empty() ? "" : ")");
}
#endif

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& problem) {
  throw BuildError(PathText(path) + ": " + problem);
}

// On Windows the file is opened through its wide-character path, so names outside the ANSI code
// page still open. The ASCII mode string is widened character by character.
std::FILE* Open(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

// Deleter for unique_ptr<FILE>, so that a throw on the way out still closes the stream.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// Copies the char8_t bytes of u8string into a plain std::string without conversion. PathFromText
// is the inverse.
std::string PathText(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromText(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Rounds up, so a limit is never shown smaller than it is. For 1572864 bytes (1.5 MB): (1572864 +
// 1048575) / 1048576 = 2, giving "2 MB". Below 1 MB the exact byte count is shown.
std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20, kGigabyte = std::uint64_t{1} << 30;
  if (bytes >= kGigabyte) return std::to_string((bytes + kGigabyte - 1) / kGigabyte) + " GB";
  if (bytes >= kMegabyte) return std::to_string((bytes + kMegabyte - 1) / kMegabyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

// The checks run in order of cost: existence and type by status, then opening, then the size
// against `limit`, and only after that an allocation of that size.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::uint64_t limit, const char* what) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) Fail(path, "no such file");
  if (!std::filesystem::is_regular_file(status)) Fail(path, "not a regular file");
  std::unique_ptr<std::FILE, FileCloser> file(Open(path, "rb"));
  if (!file) Fail(path, std::string("cannot open: ") + std::strerror(errno));
  // Used both by the check on the measured size and by the check on bytes read past it, so both
  // refusals use the same words.
  auto tooLarge = [&] { Fail(path, "is larger than " + SizeText(limit) + ", the most " + what + " may be"); };
  // Measured before anything is read: a crafted size costs no memory.
  std::uint64_t size = std::filesystem::file_size(path, error);
  if (error) Fail(path, "cannot read its size");
  if (size > limit) tooLarge();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file skips fread altogether. Any short read or stream error throws.
  std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (got != bytes.size() || std::ferror(file.get())) Fail(path, "cannot read");
  // A file that grew while being read is read to its new end, within the limit.
  std::uint8_t chunk[65536];
  // bytes.size() never exceeds limit here, so limit - bytes.size() cannot wrap. A chunk that would
  // pass the limit throws before it is appended.
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get())) {
    if (n > limit - bytes.size()) tooLarge();
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

// The file is opened and measured once; Size() reports the size seen here, not any later growth.
InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) Fail(path, "not a regular file");
  file_ = Open(path, "rb");
  if (file_ == nullptr) Fail(path, std::string("cannot open: ") + std::strerror(errno));
  size_ = std::filesystem::file_size(path, error);
  if (error) Fail(path, "cannot read its size");
}

InputFile::~InputFile() { std::fclose(file_); }

// Seeks with each platform's 64-bit call, so offsets past 2 GB work, then reads into a zero-filled
// string of `size` bytes.
std::string InputFile::Read(std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
#ifdef _WIN32
  bool placed = _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  bool placed = fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
  // A failed seek or a short read, including one that reaches the end of the file, throws, so
  // callers get all the bytes or none.
  if (!placed || std::fread(bytes.data(), 1, size, file_) != size) Fail(path_, "cannot read");
  return bytes;
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  return ReadWholeFile(path, kLargestLauncher, "a launcher");
}

#ifdef _WIN32

std::uint64_t LastWriteTime(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) Fail(path, "cannot read its time");
  // Windows already counts in 100 ns units since 1601; the two 32-bit halves are joined into one
  // value.
  return std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
}

void SetLastWriteTime(const std::filesystem::path& path, std::uint64_t fileTime) {
  // FILE_WRITE_ATTRIBUTES is all that SetFileTime needs. Share mode 0 holds the file exclusively
  // for the moment of the change.
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail(path, "cannot set its time");
  // The value is split back into FILETIME's low and high halves. The null creation and access
  // times passed to SetFileTime leave those unchanged.
  FILETIME time{static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
  BOOL ok = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  if (!ok) Fail(path, "cannot set its time");
}

#else

std::uint64_t LastWriteTime(const std::filesystem::path& path) {
  struct stat s;
  if (stat(path.c_str(), &s) != 0) Fail(path, std::string("cannot read its time: ") + std::strerror(errno));
  // Seconds and nanoseconds of the modification time become 100 ns units since 1970; anything
  // finer than 100 ns is dropped.
  std::int64_t units = static_cast<std::int64_t>(s.st_mtim.tv_sec) * 10000000 + s.st_mtim.tv_nsec / 100;
  // A time before 1601 has no unsigned FILETIME, so it is returned as 0.
  if (units < -static_cast<std::int64_t>(kUnixEpochInFileTime)) return 0;
  return static_cast<std::uint64_t>(units + static_cast<std::int64_t>(kUnixEpochInFileTime));
}

void SetLastWriteTime(const std::filesystem::path& path, std::uint64_t fileTime) {
  auto units = static_cast<std::int64_t>(fileTime) - static_cast<std::int64_t>(kUnixEpochInFileTime);
  std::int64_t seconds = units / 10000000, rest = units % 10000000;
  // C++ division truncates toward zero, so a time before 1970 leaves a negative remainder, which
  // is brought into range by borrowing a second. For example, units = -5 gives seconds 0 and rest
  // -5, then rest 9999995 and seconds -1: -1 s plus 999999500 ns.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  struct timespec times[2];
  // UTIME_OMIT in the first entry leaves the access time as it is; only the modification time in
  // the second entry is set.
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
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DWORD code = GetLastError();
    return "cannot replace the file: " + SystemErrorText(code);
  }
#else
  // POSIX rename replaces an existing `to` in one step, so the target is at any moment either the
  // old file or the new one.
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::string("cannot replace the file: ") + std::strerror(errno);
#endif
  // An empty string means success; callers test for emptiness.
  return {};
}

// Where the links of `path` lead, link after link (at most 40, as Linux
// follows); `path` itself when it is no link.
std::filesystem::path FollowLinks(std::filesystem::path path) {
  // The hop count is bounded so that a loop of links ends. After 40 hops, whatever path has been
  // reached is returned.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)) || error) break;
    std::filesystem::path next = std::filesystem::read_symlink(path, error);
    if (error) break;
    // A relative link target is taken from the link's own directory, not from the current
    // directory.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

}  // namespace

// temporary_ starts as target_ and sits beside it in the same directory, so the final rename never
// has to cross file systems.
AtomicOutputFile::AtomicOutputFile(const std::filesystem::path& path, Kind kind)
    : path_(path), target_(FollowLinks(path)), temporary_(target_) {
#ifdef _WIN32
  int pid = _getpid();
  (void)kind;  // Windows files have no permission bits to set
#else
  int pid = static_cast<int>(getpid());
#endif
  // The process id keeps builders running at the same time from sharing a temporary. For example,
  // out.exe under pid 4242 is written as out.exe.tmp4242.
  temporary_ += ".tmp" + std::to_string(pid);
#ifdef _WIN32
  file_ = Open(temporary_, "wb");
#else
  // Created anew, so that the umask alone decides the permissions.
  unlink(temporary_.c_str());
  // O_CLOEXEC keeps the descriptor out of child processes. The 0777 or 0666 mode decides whether
  // execute bits can survive the umask.
  int descriptor = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        kind == Kind::kExecutable ? 0777 : 0666);
  if (descriptor >= 0) {
    file_ = fdopen(descriptor, "wb");
    // When fdopen fails, the descriptor and the new file are removed. errno is saved and restored,
    // so the message below reports fdopen's error rather than that of close or unlink.
    if (file_ == nullptr) {
      int code = errno;
      close(descriptor);
      unlink(temporary_.c_str());
      errno = code;
    }
  }
#endif
  // The temporary file is the builder's own affair: the error names the file asked for.
  if (file_ == nullptr) {
    // errno is taken before the filesystem calls below can change it.
    int code = errno;
    std::error_code error;
    std::filesystem::path directory = target_.parent_path();
    if (!directory.empty() && !std::filesystem::exists(directory, error)) {
      Fail(path, "cannot create: the directory " + PathText(directory) + " does not exist");
    }
    Fail(path, std::string("cannot create: ") + std::strerror(code));
  }
  // From here on the destructor removes the temporary unless Commit() clears this flag.
  pending_ = true;
  // Unbuffered: the large writes then go straight to the file, whole, instead
  // of being cut where the stream's buffer happens to end.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

// Runs on every exit, throws included, so an unfinished output leaves no temporary file behind; a
// failure to remove it is ignored.
AtomicOutputFile::~AtomicOutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!pending_) return;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void AtomicOutputFile::FailWrite() { Fail(path_, std::string("cannot write: ") + std::strerror(errno)); }

// A zero size skips fwrite. Because the stream is unbuffered, a short count means the system
// refused the write.
void AtomicOutputFile::Write(const std::uint8_t* data, std::size_t size) {
  if (size != 0 && std::fwrite(data, 1, size, file_) != size) FailWrite();
}

void AtomicOutputFile::Append(const std::filesystem::path& source, std::uint64_t size,
                              const std::function<void(const std::uint8_t*, std::size_t)>& observe) {
  std::unique_ptr<std::FILE, FileCloser> input(Open(source, "rb"));
  if (!input) Fail(source, std::string("cannot open: ") + std::strerror(errno));
  buffer_.resize(kCopyBufferSize);
  // buffer_ is sized once and reused by later calls. The loop counts down the `size` expected, not
  // the size the file has now.
  for (std::uint64_t left = size; left > 0;) {
    std::size_t want = left < buffer_.size() ? static_cast<std::size_t>(left) : buffer_.size();
    std::size_t got = std::fread(buffer_.data(), 1, want, input.get());
    // If fread returns 0 before `size` bytes have come, a stream error means the read failed;
    // otherwise the file ended early because it shrank after being measured.
    if (got == 0) Fail(source, std::ferror(input.get()) ? "cannot read" : "changed while it was embedded");
    // observe sees each piece just before it is written, so the caller can follow the bytes
    // without reading the output back.
    observe(buffer_.data(), got);
    Write(buffer_.data(), got);
    left -= got;
  }
  // Any byte left after `size` means the file grew after it was measured.
  if (std::fgetc(input.get()) != EOF) Fail(source, "changed while it was embedded");
}

void AtomicOutputFile::Overwrite(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
  // fseek takes a long, so offsets are limited to 0x7FFFFFFF, which fits in a long everywhere.
  // Larger offsets fail as write errors.
  if (offset > 0x7FFFFFFF || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) FailWrite();
  Write(data, size);
  // Seeking back to the end makes later Write and Append calls keep appending rather than
  // overwrite.
  if (std::fseek(file_, 0, SEEK_END) != 0) FailWrite();
}

void AtomicOutputFile::Close() {
  // exchange nulls file_ first, so a second Close, Commit and the destructor never close the
  // stream again, even when fclose failed.
  std::FILE* file = std::exchange(file_, nullptr);
  if (file != nullptr && std::fclose(file) != 0) FailWrite();
}

// A failure is reported under the path that was asked for, not under the temporary name.
void AtomicOutputFile::SetTime(std::uint64_t fileTime) {
  try {
    SetLastWriteTime(temporary_, fileTime);
  } catch (const BuildError&) {
    Fail(path_, "cannot set its time");
  }
}

void AtomicOutputFile::Commit() {
  Close();
  std::string problem = ReplaceFile(temporary_, target_);
  if (!problem.empty()) Fail(path_, problem);
  // This is cleared only after the rename succeeds; if the rename throws, the destructor still
  // removes the temporary.
  pending_ = false;
}

void WriteFileAtomically(const std::filesystem::path& path,
                         const std::vector<std::pair<const std::uint8_t*, std::size_t>>& pieces) {
  AtomicOutputFile file(path);
  for (const auto& [data, size] : pieces) file.Write(data, size);
  file.Commit();
}

// Outputs are held through unique_ptr, so a returned reference stays valid as files_ grows.
AtomicOutputFile& OutputFiles::Add(const std::filesystem::path& path, AtomicOutputFile::Kind kind) {
  files_.push_back(std::make_unique<AtomicOutputFile>(path, kind));
  return *files_.back();
}

// The file is closed at once, so its write errors show now, and the later Close in CommitAll does
// nothing for it.
AtomicOutputFile& OutputFiles::Add(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  AtomicOutputFile& file = Add(path);
  file.Write(data, size);
  file.Close();
  return file;
}

void OutputFiles::CommitAll() {
  // Every output is closed before any is renamed, so a write failure in any of them throws while
  // all targets are untouched.
  for (auto& file : files_) file->Close();
  for (auto& file : files_) file->Commit();
}

std::filesystem::path ExecutableFromCommand(const std::string& argv0, const char* searchPath) {
  std::error_code error;
  std::filesystem::path found;
  if (argv0.find('/') != std::string::npos) {
    found = std::filesystem::absolute(argv0, error);
  } else if (!argv0.empty() && searchPath != nullptr) {
    // As the shell found it: the first executable file of that name on PATH,
    // an empty entry standing for the current directory.
    std::string_view rest = searchPath;
    while (found.empty()) {
      // Each entry ends at the next ':' or at the string's end. For example, "/usr/bin::/bin"
      // gives "/usr/bin", then "" (taken as "."), then "/bin".
      std::size_t end = std::min(rest.find(':'), rest.size());
      std::filesystem::path candidate = std::filesystem::path(std::string(end == 0 ? "." : rest.substr(0, end))) / argv0;
#ifndef _WIN32
      // Only a regular file that this process may execute counts. On Windows this test is compiled
      // out, so the search finds nothing.
      if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
        found = std::filesystem::absolute(candidate, error);
      }
#endif
      if (end == rest.size()) break;
      rest.remove_prefix(end + 1);
    }
  }
  if (found.empty() || error) return {};
  // canonical resolves links. If it fails, the absolute path is returned unresolved rather than
  // nothing.
  std::filesystem::path resolved = std::filesystem::canonical(found, error);
  return error ? found : resolved;
}

std::filesystem::path ThisExecutable(const char* argv0) {
#ifdef _WIN32
  (void)argv0;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // GetModuleFileNameW returns the full buffer size when it had to cut the name short; the
    // buffer then doubles and the call repeats. A return of 0 means failure.
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  // The module's name is the one it was started by, a link's own among them:
  // the file behind it is found through an open handle.
  HANDLE file = CreateFileW(buffer.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::filesystem::path(buffer);
  // 32768 wide characters is the longest extended-length path, so a length at or above it is
  // treated as failure below.
  std::wstring final(32768, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
  CloseHandle(file);
  if (length == 0 || length >= final.size()) return std::filesystem::path(buffer);
  final.resize(length);
  // The final path comes in extended-length form. \\?\UNC\server\share becomes \\server\share, and
  // \\?\C:\dir becomes C:\dir.
  if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    final.replace(0, 8, L"\\\\");
  } else if (final.rfind(L"\\\\?\\", 0) == 0) {
    final.erase(0, 4);
  }
  return std::filesystem::path(final);
#else
  std::error_code error;
  // On Linux, /proc/self/exe names the running file with its links resolved.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self;
  // Without /proc: the command's own path, or the file PATH gave for it.
  return ExecutableFromCommand(argv0 ? argv0 : "", std::getenv("PATH"));
#endif
}
