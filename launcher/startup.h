#pragma once

// Reads the current directory into launcherConfig.startDirectory. A failure,
// or a directory that does not fit its 260 characters, is reported with the
// file-access message and gives false.
bool SaveStartDirectory();

// Makes the executable's directory current. A failure, or an executable path
// that does not fit 260 characters, is reported with fileAccessMessage (null:
// the file-access message of the string table, for use before the
// configuration is loaded) and gives false.
bool EnterExecutableDirectory(const char* fileAccessMessage);
