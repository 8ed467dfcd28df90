#include "archives/archives.h"

#include "base/windows_api.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archives/archive_resource.h"
#include "archives/extraction_gates.h"
#include "base/allocation.h"
#include "base/format.h"
#include "base/last_error.h"
#include "base/log.h"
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
constexpr DWORD kLockPollMs = 20;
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
// refused as a whole, before anything is written.
[[nodiscard]] bool ReadArchives(const void* data, DWORD size, std::vector<ArchiveEntry>* entries) {
  ArchiveProblem problem;
  std::string_view badName;
  if (TryParseArchiveResource(data, size, entries, &problem, &badName)) return true;
  std::string detail = DescribeArchiveProblem(problem);
  if (!badName.empty()) detail.append(": ").append(badName);
  ShowError("The application archives embedded in this program are damaged (%s). "
            "The application starts without them.",
            detail.c_str());
  return false;
}

// The directory for extractionMode (see ExtractionDirectory), in a folder
// named after the instance id or, without one, the stored main class (as
// before instance ids, so that existing installations keep their folder).
// False after reporting when the temporary directory is unknown or too long,
// or when the folder's name is no plain file name.
bool ChooseDirectory(std::int32_t mode, const std::string& instanceId, const std::string& storedMainClass,
                     const char* fileAccessMessage, std::string* directory) {
  const std::string& folder = instanceId.empty() ? storedMainClass : instanceId;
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
  *directory = ExtractionDirectory(mode, temporary, folder);
  if (mode != 0 && !IsPlainFileName(folder)) {
    SetLastError(ERROR_INVALID_NAME);
    ShowErrorWithReason(fileAccessMessage, directory->c_str());
    return false;
  }
  return true;
}

// Every archive's path in the directory. False at the first one that is
// too long for the system, also while it has its partial name:
// refused, never cut into another path.
bool ComposePaths(const std::string& directory, const std::vector<ArchiveEntry>& entries,
                  const char* fileAccessMessage, std::vector<std::string>* paths) {
  paths->resize(entries.size());
  const bool utf8 = AnsiCodePageIsUtf8();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string& path = (*paths)[i];
    bool fits = ComposePath(directory, entries[i].name, &path, utf8);
    if (!fits || Utf16Length(path, utf8) + kPartialSuffixUnits > kMaxPathLength) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      if (fits) path += kPartialSuffix;
      ShowErrorWithReason(fileAccessMessage, path.c_str());
      return false;
    }
  }
  return true;
}

// Makes work on one extraction directory one process at a time: starts that
// check and write its archives, and clean-up copies that delete them. A lock
// on a file inside the directory, so that only who may write there can take
// it. The file is shared for reading and writing but not for deletion: it
// goes once its last user is done, and a directory that holds it is never
// removed under a start. Held from construction (when it could be taken) to
// destruction; nothing is shown meanwhile, other starts may be waiting.
class ExtractionLock {
 public:
  // makeDirectory: a start makes the directory first (again, should a
  // clean-up remove it in between); a clean-up makes none.
  ExtractionLock(const std::string& directory, bool makeDirectory) : path_(directory + "\\" + kLockFileName) {
    for (int attempt = 0; attempt < 3 && !file_; ++attempt) {
      if (makeDirectory) CreateDirectoryA(directory.c_str(), nullptr);
      file_.reset(CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, nullptr));
      if (!makeDirectory || GetLastError() != ERROR_PATH_NOT_FOUND) break;
    }
    // Without the lock (a directory this user may not write to, a lock never
    // given up) the work goes on: an archive still reaches its name only
    // once it is complete.
    if (!file_) return;
    OVERLAPPED whole = {};
    for (DWORD waited = 0; waited < kExtractionLockWaitMs; waited += kLockPollMs) {
      if (LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) return;
      if (GetLastError() != ERROR_LOCK_VIOLATION) return;
      if (waited == 0) OnExtractionLockBusy();
      Sleep(kLockPollMs);
    }
  }
  ExtractionLock(const ExtractionLock&) = delete;
  ExtractionLock& operator=(const ExtractionLock&) = delete;
  // Closing gives the lock up; the file is deleted only when no other
  // process has it open.
  ~ExtractionLock() {
    if (!file_) return;
    file_.reset();
    ScopedLastError keep;
    DeleteFileA(path_.c_str());
  }

 private:
  std::string path_;
  UniqueFile file_;
};

// The archives this process runs from, open for reading without delete or
// write sharing until ReleaseExtractedArchives or the process's end: no
// clean-up (of another copy, or of an earlier run still waiting) deletes or
// replaces them meanwhile, while the Java VM and other starts may read them.
// Main thread only.
HANDLE* heldArchives = nullptr;
std::size_t heldCount = 0;

std::uint64_t Ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The step in which the file system holding the directory keeps write
// times; exact when its root cannot be named or asked.
std::uint64_t WriteTimeStepOf(const std::string& directory) {
  // One more byte than the path may take, for the root's backslash.
  char full[kPathBufferSize + 1];
  DWORD length = GetFullPathNameA(directory.c_str(), kPathBufferSize, full, nullptr);
  std::size_t nameLength = length != 0 && length < kPathBufferSize ? VolumeNameLength({full, length}) : 0;
  if (nameLength == 0) return 1;
  full[nameLength] = '\\';
  full[nameLength + 1] = '\0';
  char name[16];
  if (!GetVolumeInformationA(full, nullptr, 0, nullptr, nullptr, nullptr, name, sizeof name)) return 1;
  return WriteTimeStep(name);
}

// The file at path, open for reading as heldArchives holds it, when it has
// the archive's size and last-write time (within the file system's step);
// otherwise none. A size that cannot be read leaves sizeError set.
UniqueFile OpenIfUpToDate(const char* path, const ArchiveEntry& archive, std::uint64_t step, DWORD* sizeError) {
  UniqueFile file(
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return file;
  DWORD sizeHigh = 0;
  // A size whose low half is all ones is valid; only the error code tells.
  SetLastError(NO_ERROR);
  DWORD sizeLow = GetFileSize(file.get(), &sizeHigh);
  if (sizeLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    *sizeError = GetLastError();
    return {};
  }
  FILETIME fileTime;
  if (sizeHigh != 0 || sizeLow != archive.size || !GetFileTime(file.get(), nullptr, nullptr, &fileTime) ||
      !SameWriteTime(Ticks(fileTime), Ticks({archive.timeLow, archive.timeHigh}), step)) {
    return {};
  }
  return file;
}

// Writes the archive's data with its time into a new file at path.
[[nodiscard]] bool TryWriteArchiveFile(const char* path, const ArchiveEntry& archive, const FILETIME& time) {
  UniqueFile file(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  OnArchiveWriteStarted();
  DWORD written = 0;
  if (!WriteFile(file.get(), archive.data, archive.size, &written, nullptr)) return false;
  if (written != archive.size) {
    SetLastError(ERROR_HANDLE_DISK_FULL);
    return false;
  }
  return SetFileTime(file.get(), nullptr, nullptr, &time) != FALSE;
}

enum class Placed { kHeld, kInTheWay, kFailed };

// Puts one archive at path unless it is there up to date: under its partial
// name, then renamed into place, so that its own name never holds a
// half-written or untimed file, not even after a process was ended while
// writing. kHeld: the archive is at path and held open. kInTheWay: another
// file of that name could not be replaced (a running copy of another
// application holds it). kFailed: the reason is the last error.
[[nodiscard]] Placed TryPlaceArchive(const std::string& path, const ArchiveEntry& archive, std::uint64_t step,
                                     DWORD* sizeError) {
  UniqueFile held = OpenIfUpToDate(path.c_str(), archive, step, sizeError);
  const char* done = "archive up to date: ";
  if (!held) {
    const FILETIME time = {archive.timeLow, archive.timeHigh};
    const std::string partial = path + kPartialSuffix;
    if (!TryWriteArchiveFile(partial.c_str(), archive, time)) {
      ScopedLastError keep;
      DeleteFileA(partial.c_str());
      return Placed::kFailed;
    }
    if (!MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      ScopedLastError keep;
      DeleteFileA(partial.c_str());
      if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return Placed::kFailed;
      Log("archive in use by another program, so placed aside: ", path.c_str());
      return Placed::kInTheWay;
    }
    // Another start may have replaced it in between only without the lock.
    held = OpenIfUpToDate(path.c_str(), archive, step, sizeError);
    if (!held) return Placed::kFailed;
    done = "archive written: ";
  }
  Log(done, path.c_str());
  heldArchives = static_cast<HANDLE*>(Reallocate(heldArchives, (heldCount + 1) * sizeof(HANDLE)));
  heldArchives[heldCount++] = held.release();
  return Placed::kHeld;
}

// Where the archive goes when another file of its name is in the way: a
// subdirectory named by its contents. False when that path is too long.
[[nodiscard]] bool ComposeAsidePath(const std::string& directory, const ArchiveEntry& archive, std::string* aside,
                                    std::string* path) {
  const bool utf8 = AnsiCodePageIsUtf8();
  *aside = directory + "\\" + ArchiveContentKey(archive);
  return ComposePath(*aside, archive.name, path, utf8) &&
         Utf16Length(*path, utf8) + kPartialSuffixUnits <= kMaxPathLength;
}

// Puts the archive at *path, or, when another file is in the way there,
// beside it in its own subdirectory, and then changes *path to that. False
// with the reason as the last error and *path naming what failed.
[[nodiscard]] bool TryExtractArchive(const std::string& directory, const ArchiveEntry& archive, std::uint64_t step,
                                     std::string* path, DWORD* sizeError) {
  Placed placed = TryPlaceArchive(*path, archive, step, sizeError);
  if (placed != Placed::kInTheWay) return placed == Placed::kHeld;
  std::string aside;
  std::string asidePath;
  if (!ComposeAsidePath(directory, archive, &aside, &asidePath)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    *path = asidePath;
    return false;
  }
  CreateDirectoryA(aside.c_str(), nullptr);
  *path = asidePath;
  return TryPlaceArchive(asidePath, archive, step, sizeError) == Placed::kHeld;
}

// The clean-up's part for one path: deletes the archive if it is this
// launcher's (another application's file of that name stays) and what an
// ended writer left.
void DeleteArchiveFile(const std::string& path, const ArchiveEntry& archive, std::uint64_t step) {
  DWORD sizeError = 0;
  if (OpenIfUpToDate(path.c_str(), archive, step, &sizeError)) DeleteFileA(path.c_str());
  DeleteFileA((path + kPartialSuffix).c_str());
}

}  // namespace

void ExtractArchives() {
  const void* data = nullptr;
  DWORD size = 0;
  if (!FindArchiveResource(&data, &size)) return;
  std::vector<ArchiveEntry> archives;
  if (!ReadArchives(data, size, &archives)) return;
  extractedCount = static_cast<std::int32_t>(archives.size());

  const char* fileAccessMessage = launcherConfig.msgFileAccess.c_str();
  std::string directory;
  if (!ChooseDirectory(launcherConfig.extractionMode, launcherConfig.instanceId, launcherConfig.mainClassScrambled,
                       fileAccessMessage, &directory)) {
    return;
  }
  // All paths are checked before the directory or any file is made.
  std::vector<std::string> paths;
  if (!ComposePaths(directory, archives, fileAccessMessage, &paths)) return;

  const std::uint64_t step = WriteTimeStepOf(directory);
  std::size_t failed = archives.size();
  DWORD sizeError = NO_ERROR;
  {
    // Also over making the directory, which a clean-up may be removing.
    ExtractionLock lock(directory, launcherConfig.extractionMode != 0);
    for (std::size_t i = 0; i < archives.size() && failed == archives.size(); ++i) {
      if (!TryExtractArchive(directory, archives[i], step, &paths[i], &sizeError)) failed = i;
    }
  }
  // Reported once the lock is released: a message waits for the user, other
  // starts need not.
  if (sizeError != NO_ERROR) {
    SetLastError(sizeError);
    ShowErrorWithReason(internal_error::kArchiveFileSize);
  }
  if (failed != archives.size()) {
    ShowErrorWithReason(launcherConfig.msgArchiveNotWritten.c_str(), paths[failed].c_str());
    // classPath stays as configured, and nothing is held.
    ReleaseExtractedArchives();
    return;
  }
  std::string list;
  for (const std::string& path : paths) {
    list += path;
    list += ';';
  }
  AppendArchivePaths(&launcherConfig.classPath, list);
}

void ReleaseExtractedArchives() {
  for (; heldCount > 0; --heldCount) CloseHandle(heldArchives[heldCount - 1]);
}

void StartCleanupChild() {
  // The exit hook may run on another thread while the main thread ends.
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  char path[kPathBufferSize];
  if (!TryReadLauncherPath(path)) return;
  // The child inherits one handle, to this process, and waits on it: one
  // that inherited the others (a pipe's end, say) would hold them after this
  // process ended. Without handle lists (before Vista) it inherits nothing
  // and gets the bare id.
  using Initialize = BOOL(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD, PSIZE_T);
  using Update = BOOL(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD_PTR, PVOID, SIZE_T, PVOID, PSIZE_T);
  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  auto initialize = reinterpret_cast<Initialize>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "InitializeProcThreadAttributeList")));
  auto update =
      reinterpret_cast<Update>(reinterpret_cast<void*>(GetProcAddress(kernel, "UpdateProcThreadAttribute")));
  // One attribute takes far less; a system that asks for more gets the id.
  alignas(8) unsigned char attributes[128];
  SIZE_T attributesSize = sizeof attributes;
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes);
  HANDLE self = nullptr;
  bool handleList = initialize != nullptr && update != nullptr && initialize(list, 1, 0, &attributesSize) &&
                    DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                                    SYNCHRONIZE, TRUE, 0) &&
                    update(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &self, sizeof self, nullptr, nullptr);
  UniqueHandle ownCopy(self);
  STARTUPINFOEXA startup = {};
  startup.StartupInfo.cb = handleList ? sizeof startup : sizeof startup.StartupInfo;
  if (handleList) startup.lpAttributeList = list;
  // "path" -vtremovetemporaryjarfiles ID[:HANDLE]; the path arrives in quotes.
  char commandLine[kPathBufferSize + 64];
  FormatInto(commandLine, sizeof commandLine, handleList ? "\"%s\" %s %lu:%lu" : "\"%s\" %s %lu", path,
             kCleanupSwitch, GetCurrentProcessId(), static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(self)));
  PROCESS_INFORMATION child = {};
  if (CreateProcessA(path, commandLine, nullptr, nullptr, handleList,
                     kCleanupCreationFlags | (handleList ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr, nullptr,
                     &startup.StartupInfo, &child)) {
    // Not waited for: the child waits for this process instead.
    UniqueHandle thread(child.hThread);
    UniqueHandle process(child.hProcess);
  }
}

int ExtractedArchiveCount() { return extractedCount; }

void ScheduleArchiveRemoval() {
  if (extractedCount >= 1 && launcherConfig.deleteExtractedOnExit) StartCleanupChild();
}

void RemoveExtractedFiles(const char* launcher) {
  {
    // "ID:HANDLE" from StartCleanupChild: the handle (inherited) is that
    // launcher's process. A bare id, as typed by hand, is opened; one that is
    // not running (ended, or 0 for a non-number) does not open.
    char* rest = nullptr;
    unsigned long processId = std::strtoul(launcher, &rest, 10);
    UniqueHandle process(*rest == ':' ? reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::strtoul(rest + 1, nullptr, 10)))
                                      : OpenProcess(SYNCHRONIZE, FALSE, processId));
    if (process) WaitForSingleObject(process.get(), kCleanupWaitMs);
  }

  const void* data = nullptr;
  DWORD size = 0;
  if (!FindArchiveResource(&data, &size)) return;
  // A damaged resource was refused, and reported, at start-up: nothing was
  // written.
  std::vector<ArchiveEntry> archives;
  ArchiveProblem problem;
  std::string_view badName;
  if (!TryParseArchiveResource(data, size, &archives, &problem, &badName)) return;

  std::string fileAccessMessage = LoadConfigString(nullptr, config_id::kMsgFileAccess);
  std::int32_t mode = std::atoi(LoadConfigString(nullptr, config_id::kExtractionMode).c_str());
  // Deleting relative paths anywhere else could remove another program's files.
  std::string failed;
  if ((mode == 0 || mode == 1) && !TryEnterExecutableDirectory(&failed)) {
    ReportFileAccessFailure(fileAccessMessage.c_str(), failed.c_str());
    return;
  }
  std::string directory;
  if (!ChooseDirectory(mode, LoadConfigString(nullptr, config_id::kInstanceId),
                       LoadConfigString(nullptr, config_id::kMainClass), fileAccessMessage.c_str(), &directory)) {
    return;
  }
  const std::uint64_t step = WriteTimeStepOf(directory);
  {
    // Not while a start checks or writes the same files. A file that a
    // running start holds stays.
    ExtractionLock lock(directory, false);
    std::string path;
    std::string aside;
    const bool utf8 = AnsiCodePageIsUtf8();
    for (const ArchiveEntry& archive : archives) {
      // A path too long for the system was never written.
      if (ComposePath(directory, archive.name, &path, utf8)) DeleteArchiveFile(path, archive, step);
      if (ComposeAsidePath(directory, archive, &aside, &path)) {
        DeleteArchiveFile(path, archive, step);
        RemoveDirectoryA(aside.c_str());
      }
    }
  }
  // Mode 0 is the executable's own directory, never ours to remove; the
  // lock's file is gone by now unless a start has it open.
  if (mode != 0) RemoveDirectoryA(directory.c_str());
}
