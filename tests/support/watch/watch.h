#pragma once

// Starts a Windows program and watches the top-level windows it shows: reads
// their texts, closes them as a person would, and reports the full exit code.
// Used by the end-to-end tests of the launcher and by vtwatch.exe.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_handle.h"

struct WatchedWindow {
  HWND handle = nullptr;
  std::string className;  // "#32770" for message boxes and dialogs
  std::string caption;    // window text, UTF-8
  std::string text;       // message box: static control 0xFFFF; details dialog: control 1001; otherwise empty
  std::string details;    // details dialog: edit control 1002; otherwise empty
};

enum class CloseAction { kOk, kEscape, kCloseBox, kLeaveOpen };

struct LaunchOptions {
  std::wstring program;                 // path of the executable
  std::vector<std::wstring> arguments;  // each quoted so that CommandLineToArgvW gives it back unchanged
  // Appended verbatim (no separator added) after the program and the quoted
  // arguments, for tests of a program's own command-line splitting.
  std::optional<std::wstring> rawArguments;
  std::wstring currentDirectory;  // empty: inherit
  // The priority class the program starts with (0: as Windows decides). Set
  // before its first instruction runs.
  DWORD priorityClass = 0;
  // Set (value) or remove (nullopt) in a copy of this process's environment.
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment;
};

// Exit code given to a program that RunToEnd ended because it ran too long.
inline constexpr DWORD kTerminatedExitCode = 0xDEAD0001;

class WatchedProcess {
 public:
  WatchedProcess() = default;
  WatchedProcess(const WatchedProcess&) = delete;
  WatchedProcess& operator=(const WatchedProcess&) = delete;
  ~WatchedProcess();  // terminates a process still running

  bool Start(const LaunchOptions& options);  // false with GetLastError kept

  // Waits up to timeoutMs (INFINITE allowed) for the next visible top-level
  // window of the process that was not returned before, and records it.
  // nullopt when the time passed or the process ended first.
  std::optional<WatchedWindow> WaitForWindow(DWORD timeoutMs);

  // kOk: WM_COMMAND IDOK. kEscape: a posted VK_ESCAPE key press (WM_KEYDOWN,
  // WM_KEYUP) to the dialog's focused control, which the dialog manager turns
  // into IDCANCEL as for a real key. kCloseBox: WM_SYSCOMMAND SC_CLOSE.
  void Close(const WatchedWindow& window, CloseAction action);

  // Closes every window with `action` as it appears (calling onWindow first)
  // until the process ends. After timeoutMs the process is terminated with
  // kTerminatedExitCode and timedOut() is set. Returns the full exit code.
  DWORD RunToEnd(DWORD timeoutMs, CloseAction action = CloseAction::kOk,
                 const std::function<void(const WatchedWindow&)>& onWindow = {});

  std::optional<DWORD> WaitForExit(DWORD timeoutMs);  // exit code, or nullopt on timeout

  const std::vector<WatchedWindow>& windows() const { return windows_; }
  bool timedOut() const { return timedOut_; }
  HANDLE process() const { return process_.get(); }
  DWORD processId() const { return processId_; }

 private:
  bool HasEnded() const;

  UniqueHandle process_;
  DWORD processId_ = 0;
  std::vector<WatchedWindow> windows_;
  bool timedOut_ = false;
};

std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// `name` in the directory of the running executable: the test programs and
// the launchers of a build tree all land in its bin/.
std::wstring PathBesideThisProgram(const std::wstring& name);
