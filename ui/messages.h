#pragma once

#include "base/windows_api.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Every text the launcher shows or logs goes through these routines. They
// send it to the console streams, a message box or dialog, or the event log,
// as messageTarget decides. Formats are printf formats; a finished text is
// never used as a format again.

// The executable's own way to talk to its user.
enum class MessageMode : std::int32_t {
  kConsole = 0,
  kWindows = 1,
  kEventLog = 2,  // what a service uses, whatever its executable's mode
};

// Where messages go. Set on the main thread before any other thread starts
// (WinMain, PrepareServiceRun), read-only afterwards.
struct MessageTarget {
  MessageMode mode = MessageMode::kConsole;  // from the executable's subsystem
  bool runningAsService = false;              // every message goes to the event log
  bool quiet = false;                         // no message at all: the exit code tells
  HINSTANCE instance = nullptr;               // the module that holds the details dialog
};
extern MessageTarget messageTarget;

// Clear while the main thread redirects the Java streams, whose failures are
// not the user's concern: ShowError and its kin are silent meanwhile.
extern std::atomic<bool> showErrors;

// The open details dialog, if any: written by the thread that shows it, read
// by the splash thread to bring it to the front.
extern std::atomic<HWND> detailsDialog;

// A notice. Shown whatever showErrors says.
void ShowInfo(const char* format, ...);
// An error. Silent while showErrors is clear.
void ShowError(const char* format, ...);
// An error followed by "\n\nReason: " and the system's text for the last
// error, which is read before anything else runs. Silent while showErrors is
// clear.
void ShowErrorWithReason(const char* format, ...);
// The system's text for the last error, as an error. Silent while showErrors
// is clear.
void ShowLastSystemError();
// An error with a long details text (lines separated by CR LF): the details
// dialog, one event-log entry, or on the console the message and then the
// details on standard error.
void ShowErrorWithDetails(const char* details, const char* format, ...);

// The file-access message with the path or name that could not be reached,
// and the reason (the last error). A null message is loaded from the string
// table, for use before the configuration is loaded.
void ReportFileAccessFailure(const char* message, const char* what);

// Routes one finished text. isError picks the error or the notice channel.
void ReportMessage(bool isError, const char* text);

// Writes text (in the ANSI code page) to a stream. To a console while the
// ANSI code page is UTF-8, as UTF-16 through WriteConsoleW, so that the
// console shows the characters a message box shows (it would read the bytes
// in its own output code page); to a pipe or file, the bytes as they are
// ('\n' becomes CR LF on a text-mode stream either way).
void WriteStreamText(std::FILE* stream, const char* text, std::size_t length);

// The service's event source, registered by ServiceMain for the service's
// whole run; one that an earlier message registered on demand is released.
// False when it cannot be registered.
[[nodiscard]] bool TryRegisterServiceEventSource(const char* name);
// Releases it at the service's end, once no message is writing with it.
// Messages after that, from threads that still run, each register a source
// of their own and release it again.
void DeregisterServiceEventSource();

// The event source messages write with now; null when none is registered.
HANDLE CurrentEventSource();

// Places a top-level window in the middle of the primary screen, same size.
void CenterWindow(HWND window);

// Dialog procedure of the details dialog (resource 101).
INT_PTR CALLBACK DetailsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

// Fixed texts reported through ShowErrorWithReason right after a system call
// fails: "Internal error RC" and seven digits.
namespace internal_error {
inline constexpr char kListDirectory[] = "Internal error RC0000001";
inline constexpr char kListNextEntry[] = "Internal error RC0000002";
inline constexpr char kServiceDispatcher[] = "Internal error RC0000003";
inline constexpr char kServiceStopEvent[] = "Internal error RC0000004";
inline constexpr char kServiceWorkerThread[] = "Internal error RC0000005";
inline constexpr char kArchiveFileSize[] = "Internal error RC0000006";
inline constexpr char kPipeReaderThread[] = "Internal error RC0000015";
inline constexpr char kLockDesktop[] = "Internal error RC0000022";
inline constexpr char kReadConsole[] = "Internal error RC0000023";
inline constexpr char kConsoleTitle[] = "Internal error RC0000025";
inline constexpr char kFindConsoleWindow[] = "Internal error RC0000026";
inline constexpr char kBlankConsole[] = "Internal error RC0000030";
inline constexpr char kConsoleColours[] = "Internal error RC0000031";
inline constexpr char kVersion[] = "Internal error RC0000040";
inline constexpr char kConsoleBufferInfo[] = "Internal error RC0000042";
inline constexpr char kReadPipe[] = "Internal error RC0000050";
}  // namespace internal_error
