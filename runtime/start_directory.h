#pragma once

#include <string>

// Keeps the current directory as the start directory, for
// restore-start-directory. A directory longer than the system's path limit
// is kept empty (a return to it is then refused) and gives true; a failure
// to read it is reported with the file-access message and gives false.
[[nodiscard]] bool SaveStartDirectory();

// The directory SaveStartDirectory kept; empty when it kept none.
const std::string& StartDirectory();

// Makes the configured working directory current (early: before the runtime
// is searched), or on the late call with restoreStartDirectory the directory
// the launcher started in. False when the directory cannot be entered.
[[nodiscard]] bool ChangeWorkingDirectory(bool early);
