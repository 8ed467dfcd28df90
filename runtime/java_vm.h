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

// What the launcher's Java calls use on Windows: the ANSI code page, the
// message routines and the configured texts (valid while the configuration
// lives, that is, for the whole process).
JavaCallPlatform LauncherJavaCalls();

// Asks the running VM to exit (System.exit(0)) from the calling thread,
// attached for the call. Normally the process ends inside, through ExitHook.
// False when the VM was not asked; true when the call returned
// without an exception.
[[nodiscard]] bool RequestSystemExit();
