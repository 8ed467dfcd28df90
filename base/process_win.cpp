/*
 * Reads facts of the running process for the rest of the launcher: its code page, its own path,
 * its current directory and its image's subsystem, and calls two system functions that are looked
 * up by name. Each path is measured twice: in bytes against the buffer, and in UTF-16 units
 * through AnsiTextUnits, since a UTF-8 path may fit the buffer yet exceed MAX_PATH. A refused path
 * sets ERROR_FILENAME_EXCED_RANGE.
 */
#include "base/process.h"

#include "base/path_list.h"
#include "base/wide_text.h"

bool AnsiCodePageIsUtf8() { return GetACP() == CP_UTF8; }

std::size_t AnsiTextUnits(std::string_view text) { return Utf16Length(text, AnsiCodePageIsUtf8()); }

void AllowForegroundFor(DWORD processId) {
  using AllowSetForegroundWindowFunction = BOOL(WINAPI*)(DWORD);
  auto allow = reinterpret_cast<AllowSetForegroundWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("USER32.DLL"), "AllowSetForegroundWindow")));
  if (allow != nullptr) allow(processId);
}

void SetAppUserModelId(const std::string& id) {
  using SetIdFunction = HRESULT(WINAPI*)(const wchar_t*);
  // Kept loaded: the shell library is not unloaded while the process runs.
  HMODULE shell = LoadLibraryA("SHELL32.DLL");
  auto set = shell == nullptr ? nullptr
                              : reinterpret_cast<SetIdFunction>(reinterpret_cast<void*>(
                                    GetProcAddress(shell, "SetCurrentProcessExplicitAppUserModelID")));
  if (set != nullptr) set(WideText(id).c_str());
}

bool TryReadLauncherPath(char (&path)[kPathBufferSize]) {
  DWORD length = GetModuleFileNameA(nullptr, path, kPathBufferSize);
  if (length == 0) return false;
  // The system returns the buffer's size when it had to cut the path, so a length equal to it
  // means a cut path.
  if (length >= kPathBufferSize || AnsiTextUnits(path) >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

bool TryReadCurrentDirectory(char (&directory)[kPathBufferSize]) {
  DWORD length = GetCurrentDirectoryA(kPathBufferSize, directory);
  // When the buffer is too small the system returns the size it needs, terminator included, which
  // lands here; the text is emptied so no partial path remains.
  if (length >= kPathBufferSize || (length != 0 && AnsiTextUnits(directory) > MAX_PATH)) {
    directory[0] = '\0';
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return length != 0;
}

bool TryEnterExecutableDirectory(std::string* failed) {
  char path[kPathBufferSize];
  if (!TryReadLauncherPath(path)) {
    *failed = "CURRENT_EXE";
    return false;
  }
  CutToDirectory(path);
  if (!SetCurrentDirectoryA(path)) {
    *failed = path;
    return false;
  }
  return true;
}

bool IsConsoleSubsystem() {
  // The loaded image's own headers; the builder sets the field.
  const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // e_lfanew is the offset from the image base to the NT headers.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}
