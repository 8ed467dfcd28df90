#pragma once

#include "base/windows_api.h"

#include <string>

// Facts of this process that several parts of the launcher read: its own
// path, its current directory, its subsystem. Every reader goes through these
// routines, so that a path that does not fit is refused the same way
// everywhere: never cut, ERROR_FILENAME_EXCED_RANGE as the last error.

// Room for a directory read by ReadCurrentDirectory: MAX_PATH characters and
// the terminator.
inline constexpr DWORD kDirectoryBufferSize = MAX_PATH + 1;

// The launcher's own full path. False, with the reason as the last error,
// when it cannot be read or does not fit.
bool ReadLauncherPath(char (&path)[MAX_PATH]);

// The current directory. False, with the reason as the last error, when it
// cannot be read or does not fit (Windows gives the size it needs, Wine
// fails with ERROR_FILENAME_EXCED_RANGE; both end here alike).
bool ReadCurrentDirectory(char (&directory)[kDirectoryBufferSize]);

// Makes the executable's directory current; at a drive's root that is "X:\",
// never "X:", which names the drive's current directory. False, with the
// reason as the last error, when it fails; *failed then names what failed:
// "CURRENT_EXE" when the launcher's path cannot be read, else the directory.
bool EnterExecutableDirectory(std::string* failed);

// True when the executable is marked for the console subsystem: Windows gave
// it the console it was started from (or a new one), and messages and the
// application's output belong there rather than in windows.
bool IsConsoleSubsystem();
