#pragma once

#include <string>

#include "runtime/java_calls.h"

// Finds and loads a Java runtime and creates the VM; true only when the VM
// exists.
[[nodiscard]] bool StartJavaVM();

// Calls the main class's main with the arguments (count, vector); with attach,
// on a thread attached to the running VM. True when main returned without a
// pending exception.
[[nodiscard]] bool RunMainClass(int count, char** vector, bool attach);

// Detaches the main thread, destroys the VM (waiting for the application's
// non-daemon threads) and unloads the runtime library; beforeUnload, when
// given, runs between the last two.
void StopJavaVM(void (*beforeUnload)() = nullptr);

// Keeps the current directory as the start directory, for
// restore-start-directory. A directory longer than the system's path limit
// is kept empty (a return to it is then refused) and gives true; a failure
// to read it is reported with the file-access message and gives false.
[[nodiscard]] bool SaveStartDirectory();

// The directory SaveStartDirectory kept; empty when it kept none.
const std::string& StartDirectory();

// The directory SaveStartDirectory kept; empty when there is none.
const char* SavedStartDirectory();

// Makes the configured working directory current (early: before the runtime
// is searched), or on the late call with restoreStartDirectory the directory
// the launcher started in. False when the directory cannot be entered.
[[nodiscard]] bool ChangeWorkingDirectory(bool early);

// What the launcher's Java calls use on Windows: the ANSI code page, the
// message routines and the configured texts (valid while the configuration
// lives, that is, for the whole process).
JavaCallPlatform LauncherJavaCalls();

// Asks the running VM to exit (System.exit(0)) from the calling thread,
// attached for the call. Normally the process ends inside, through ExitHook.
// False when the VM was not asked; true when the call returned
// without an exception.
[[nodiscard]] bool RequestSystemExit();
