#pragma once

#include "base/windows_api.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "base/ansi_text.h"

// Facts of this process that several parts of the launcher read: its own
// path, its current directory, its subsystem. Every reader goes through these
// routines, so that a path that does not fit is refused the same way
// everywhere: never cut, ERROR_FILENAME_EXCED_RANGE as the last error.

// True when the process's ANSI code page is UTF-8 (its manifest asked for
// it, and the system honours that).
bool AnsiCodePageIsUtf8();

// The length of a text in the process's ANSI code page in UTF-16 units, as
// the system counts it against its limits.
std::size_t AnsiTextUnits(std::string_view text);

// Lets processId take the foreground (AllowSetForegroundWindow, looked up at
// run time: Windows 95 and NT 4 lack it).
void AllowForegroundFor(DWORD processId);

// Gives the process the AppUserModelID by which the taskbar groups its
// windows (SetCurrentProcessExplicitAppUserModelID, looked up at run time:
// Windows before 7 lacks it, and goes on without).
void SetAppUserModelId(const std::string& id);

// The launcher's own full path. False, with the reason as the last error,
// when it cannot be read or is MAX_PATH UTF-16 units or longer.
[[nodiscard]] bool TryReadLauncherPath(char (&path)[kPathBufferSize]);

// The current directory. False, with the reason as the last error, when it
// cannot be read or is longer than MAX_PATH UTF-16 units (Windows gives the
// size it needs, Wine fails with ERROR_FILENAME_EXCED_RANGE; both end here
// alike).
[[nodiscard]] bool TryReadCurrentDirectory(char (&directory)[kPathBufferSize]);

// Makes the executable's directory current; at a drive's root that is "X:\",
// never "X:", which names the drive's current directory. False, with the
// reason as the last error, when it fails; *failed then names what failed:
// "CURRENT_EXE" when the launcher's path cannot be read, else the directory.
[[nodiscard]] bool TryEnterExecutableDirectory(std::string* failed);

// True when the executable is marked for the console subsystem: Windows gave
// it the console it was started from (or a new one), and messages and the
// application's output belong there rather than in windows.
bool IsConsoleSubsystem();
