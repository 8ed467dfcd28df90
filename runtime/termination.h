#pragma once

#include "base/windows_api.h"

#include "runtime/jni_types.h"

// The VM's "exit" hook: the launcher's last clean-up (console hook, clean-up
// child, single-instance mutex, then the before-exit action) and a restart
// when the code asks for one, then the C runtime's exit with the code. Runs
// on the VM thread that exits.
void JNICALL ExitHook(jint code) noexcept;

// The VM's "abort" hook: shows the abort with the captured output, does the
// exit hook's clean-up except the console hook, then ends abnormally.
void JNICALL AbortHook() noexcept;

// What the layer above must finish before the process may end from inside
// the VM: the service reports its stop. Set once, before the VM is created.
void SetBeforeExit(void (*action)());

// Absorbs the log-off event so that logging off does not end the launcher;
// every other event goes on to the earlier handlers.
BOOL WINAPI ConsoleControlHandler(DWORD controlType) noexcept;
