#pragma once

#include "launcher/windows_api.h"

#include <string>

// One string-table entry of module (null: the executable) as a new text;
// empty when the entry is missing or reads "<null>". Entries of any length
// load whole.
std::string LoadConfigString(HMODULE module, UINT id);

// Fills launcherConfig and launcherState from the executable's string table,
// applies the INI file, the PATH extension and the process priority, and ends
// with the extraction of embedded archives (skipped for the install and
// uninstall switches). Reports nothing itself.
void LoadConfiguration();

// Appends the directories of jvmPath to the process's PATH, deepest first.
void ExtendPath();
