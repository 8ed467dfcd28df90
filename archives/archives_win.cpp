#include "archives/archives.h"

#include "base/windows_api.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archives/archive_resource.h"
#include "base/last_error.h"
#include "base/process.h"
#include "base/unique_handle.h"
#include "config/configuration.h"
#include "config/resource_ids.h"
#include "ui/messages.h"

namespace {

// How many archives this process extracted (or found up to date). Main
// thread only.
std::int32_t extractedCount = 0;

constexpr DWORD kCleanupWaitMs = 30000;
// How long a start waits for another process's work on the same extraction
// directory: far beyond writing any archive, short of hanging for ever on a
// process that stopped while holding it.
constexpr DWORD kExtractionLockWaitMs = 120000;
constexpr DWORD kCleanupCreationFlags = DETACHED_PROCESS | CREATE_DEFAULT_ERROR_MODE | CREATE_NO_WINDOW;

// The archive resource's bytes, mapped for the life of the process. False
// when there are no archives: no resource, at most one byte, or not loadable.
bool FindArchiveResource(const void** data, DWORD* size) {
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(resource_id::kArchives), RT_RCDATA);
  if (resource == nullptr) return false;
  *size = SizeofResource(nullptr, resource);
  if (*size <= 1) return false;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  *data = loaded != nullptr ? LockResource(loaded) : nullptr;
  return *data != nullptr;
}

// The archives of a resource that passes every check. A damaged one is
// refused as a whole, before anything is written, and reported when asked.
bool ReadArchives(const void* data, DWORD size, std::vector<ArchiveEntry>* entries, bool reportDamage) {
  ArchiveProblem problem;
  std::string_view badName;
  if (ParseArchiveResource(data, size, entries, &problem, &badName)) return true;
  if (reportDamage) {
    std::string detail = DescribeArchiveProblem(problem);
    if (!badName.empty()) detail.append(": ").append(badName);
    ShowError("The application archives embedded in this program are damaged (%s). "
              "The application starts without them.",
              detail.c_str());
  }
  return false;
}

// The directory for extractionMode (see ExtractionDirectory). False after
// reporting when the temporary directory is unknown or too long, or when the
// stored main class is no plain directory name.
bool ChooseDirectory(std::int32_t mode, const std::string& storedMainClass, const char* fileAccessMessage,
                     std::string* directory) {
  char temporary[kPathBufferSize] = {};
  if (mode != 0 && mode != 1) {
    DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length >= sizeof temporary || AnsiTextUnits(temporary) > MAX_PATH) {
      // The buffer was too small and holds nothing usable.
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      length = 0;
    }
    if (length == 0) {
      ShowErrorWithReason(fileAccessMessage, "TEMP_PATH");
      return false;
    }
  }
  *directory = ExtractionDirectory(mode, temporary, storedMainClass);
  if (mode != 0 && !IsPlainFileName(storedMainClass)) {
    SetLastError(ERROR_INVALID_NAME);
    ShowErrorWithReason(fileAccessMessage, directory->c_str());
    return false;
  }
  return true;
}

// Every archive's path in the directory. False after reporting the first
// one that is too long for the system, also while it has its partial name:
// refused, never cut into another path.
bool ComposePaths(const std::string& directory, const std::vector<ArchiveEntry>& entries,
                  const char* fileAccessMessage, std::vector<std::string>* paths) {
  paths->resize(entries.size());
  const bool utf8 = AnsiCodePageIsUtf8();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string& path = (*paths)[i];
    bool fits = ComposePath(directory, entries[i].name, &path, utf8);
    std::string partial = path + kPartialSuffix;
    if (!fits || Utf16Length(partial, utf8) > kMaxPathLength) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      ShowErrorWithReason(fileAccessMessage, fits ? partial.c_str() : path.c_str());
      return false;
    }
  }
  return true;
}

// Makes work on one extraction directory one process at a time: starts that
// check and write its archives, and clean-up copies that delete them. Held
// from construction (when it could be taken) to destruction.
class ExtractionLock {
 public:
  explicit ExtractionLock(const std::string& directory) {
    char full[kPathBufferSize];
    DWORD length = GetFullPathNameA(directory.c_str(), sizeof full, full, nullptr);
    // Without the lock the work goes on: an archive still reaches its name
    // only once it is complete.
    if (length == 0 || length >= sizeof full) return;
    std::string name = ExtractionLockName(full);
    // The global name also meets a service's start in the application's
    // directory; a system without that namespace, or another user's mutex
    // of that name, leaves the session's own.
    mutex_.reset(CreateMutexA(nullptr, FALSE, ("Global\\" + name).c_str()));
    if (!mutex_) mutex_.reset(CreateMutexA(nullptr, FALSE, name.c_str()));
    if (!mutex_) return;
    // Abandoned: its holder ended while writing, and left only a partial file.
    DWORD result = WaitForSingleObject(mutex_.get(), kExtractionLockWaitMs);
    held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
  }
  ExtractionLock(const ExtractionLock&) = delete;
  ExtractionLock& operator=(const ExtractionLock&) = delete;
  ~ExtractionLock() {
    if (held_) ReleaseMutex(mutex_.get());
  }

 private:
  UniqueHandle mutex_;
  bool held_ = false;
};

// True when the file at path has the archive's size and last-write time.
// Reading is shared: a running copy of the application may read it too.
bool IsUpToDate(const char* path, const ArchiveEntry& archive, const FILETIME& time) {
  UniqueFile file(
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD sizeHigh = 0;
  // A size whose low half is all ones is valid; only the error code tells.
  SetLastError(NO_ERROR);
  DWORD sizeLow = GetFileSize(file.get(), &sizeHigh);
  if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    ShowErrorWithReason(internal_error::kArchiveFileSize);
    return false;
  }
  if (sizeHigh != 0 || sizeLow != archive.size) return false;
  FILETIME fileTime;
  return GetFileTime(file.get(), nullptr, nullptr, &fileTime) && CompareFileTime(&time, &fileTime) == 0;
}

// Writes the archive's data with its time into a new file at path.
bool WriteArchiveFile(const char* path, const ArchiveEntry& archive, const FILETIME& time) {
  UniqueFile file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  if (!WriteFile(file.get(), archive.data, archive.size, &written, nullptr)) return false;
  if (written != archive.size) {
    SetLastError(ERROR_HANDLE_DISK_FULL);
    return false;
  }
  return SetFileTime(file.get(), nullptr, nullptr, &time) != FALSE;
}

// Writes one archive unless it is up to date: under its partial name, then
// renamed into place, so that its own name never holds a half-written or
// untimed file, not even after a process was ended while writing. True when
// the file is written, up to date, or cannot be replaced but exists (held by
// a running copy of the application: left as it is, silently); false with
// the reason as the last error.
bool ExtractArchive(const std::string& path, const ArchiveEntry& archive) {
  const FILETIME time = {archive.timeLow, archive.timeHigh};
  if (IsUpToDate(path.c_str(), archive, time)) return true;

  const std::string partial = path + kPartialSuffix;
  if (WriteArchiveFile(partial.c_str(), archive, time) &&
      MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  ScopedLastError keep;
  DeleteFileA(partial.c_str());
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

void ExtractArchives() {
  const void* data = nullptr;
  DWORD size = 0;
  if (!FindArchiveResource(&data, &size)) return;
  std::vector<ArchiveEntry> archives;
  if (!ReadArchives(data, size, &archives, true)) return;
  extractedCount = static_cast<std::int32_t>(archives.size());

  const char* fileAccessMessage = launcherConfig.msgFileAccess.c_str();
  std::string directory;
  if (!ChooseDirectory(launcherConfig.extractionMode, launcherConfig.mainClassScrambled, fileAccessMessage,
                       &directory)) {
    return;
  }
  // All paths are checked before the directory or any file is made.
  std::vector<std::string> paths;
  if (!ComposePaths(directory, archives, fileAccessMessage, &paths)) return;

  std::size_t failed = archives.size();
  {
    // Also over making the directory, which a clean-up may be removing.
    ExtractionLock lock(directory);
    if (launcherConfig.extractionMode != 0) {
      // Not examined: an existing directory is simply used, and a missing one
      // makes the first write fail with its own report.
      CreateDirectoryA(directory.c_str(), nullptr);
    }
    for (std::size_t i = 0; i < archives.size() && failed == archives.size(); ++i) {
      if (!ExtractArchive(paths[i], archives[i])) failed = i;
    }
  }
  if (failed != archives.size()) {
    // Reported once the lock is released: a message waits for the user,
    // other starts need not.
    ShowErrorWithReason(launcherConfig.msgArchiveNotWritten.c_str(), paths[failed].c_str());
    // classPath stays as configured.
    return;
  }
  std::string list;
  for (const std::string& path : paths) {
    list += path;
    list += ';';
  }
  AppendArchivePaths(&launcherConfig.classPath, list);
}

void StartCleanupChild() {
  // The exit hook may run on another thread while the main thread ends.
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  char path[kPathBufferSize];
  if (!ReadLauncherPath(path)) return;
  // "path" -vtremovetemporaryjarfiles id; the path arrives in quotes.
  char processId[16];
  _ultoa(GetCurrentProcessId(), processId, 10);
  std::string commandLine = std::string("\"") + path + "\" " + kCleanupSwitch + " " + processId;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  if (CreateProcessA(path, commandLine.data(), nullptr, nullptr, TRUE, kCleanupCreationFlags, nullptr, nullptr,
                     &startup, &child)) {
    // Not waited for: the child waits for this process instead.
    UniqueHandle thread(child.hThread);
    UniqueHandle process(child.hProcess);
  }
}

int ExtractedArchiveCount() { return extractedCount; }

void ScheduleArchiveRemoval() {
  if (extractedCount >= 1 && launcherConfig.deleteExtractedOnExit) StartCleanupChild();
}

void RemoveExtractedFiles(unsigned long processId) {
  {
    // An id that is not running (ended, or 0 for a non-number) does not open.
    UniqueHandle launcher(OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (launcher) WaitForSingleObject(launcher.get(), kCleanupWaitMs);
  }

  const void* data = nullptr;
  DWORD size = 0;
  if (!FindArchiveResource(&data, &size)) return;
  // A damaged resource was refused at start-up: nothing was written.
  std::vector<ArchiveEntry> archives;
  if (!ReadArchives(data, size, &archives, false)) return;

  std::string fileAccessMessage = LoadConfigString(nullptr, config_id::kMsgFileAccess);
  std::int32_t mode = std::atoi(LoadConfigString(nullptr, config_id::kExtractionMode).c_str());
  // Deleting relative paths anywhere else could remove another program's files.
  std::string failed;
  if ((mode == 0 || mode == 1) && !EnterExecutableDirectory(&failed)) {
    ReportFileAccessFailure(fileAccessMessage.c_str(), failed.c_str());
    return;
  }
  std::string directory;
  if (!ChooseDirectory(mode, LoadConfigString(nullptr, config_id::kMainClass), fileAccessMessage.c_str(),
                       &directory)) {
    return;
  }
  // Not while another start checks or writes the same files.
  ExtractionLock lock(directory);
  std::string path;
  const bool utf8 = AnsiCodePageIsUtf8();
  for (const ArchiveEntry& archive : archives) {
    // A path too long for the system was never written.
    if (!ComposePath(directory, archive.name, &path, utf8)) continue;
    DeleteFileA(path.c_str());
    // What a process ended while writing left behind.
    DeleteFileA((path + kPartialSuffix).c_str());
  }
  // Mode 0 is the executable's own directory, never ours to remove.
  if (mode != 0) RemoveDirectoryA(directory.c_str());
}
