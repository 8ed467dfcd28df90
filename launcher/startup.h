#pragma once

#include "launcher/windows_api.h"

// Reads the current directory into launcherConfig.startDirectory. A failure
// is reported with the file-access message and gives false; a directory that
// does not fit its 260 characters leaves it empty and gives true.
bool SaveStartDirectory();

// Makes the executable's directory current; at a drive's root that is "X:\",
// never "X:", which names the drive's current directory. A failure, or an
// executable path that does not fit 260 characters, is reported with
// fileAccessMessage (null: the file-access message of the string table, for
// use before the configuration is loaded) and gives false.
bool EnterExecutableDirectory(const char* fileAccessMessage);

// The launcher's own full path. False, with the reason as the last error,
// when it cannot be read, or does not fit (ERROR_FILENAME_EXCED_RANGE): a cut
// path is never used.
bool ReadLauncherPath(char (&path)[MAX_PATH]);

// True when the executable is marked for the console subsystem: Windows gave
// it the console it was started from (or a new one), and messages and the
// application's output belong there rather than in windows.
bool IsConsoleSubsystem();
