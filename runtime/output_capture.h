#pragma once

#include <cstdarg>
#include <cstdio>

#include "launcher/windows_api.h"
#include "runtime/jni_types.h"

// The VM's "vfprintf" hook: keeps what the VM prints for the details of a
// launch error (on the legacy platform it goes to standard error, the hidden
// console). Runs on any VM thread.
jint JNICALL VfprintfHook(FILE* stream, const char* format, va_list arguments) noexcept;

// Reports a launch failure with the captured output as its details, or alone
// when nothing was captured.
void ShowErrorWithCapturedOutput(const char* format, ...);

// Thread procedure: reads the capture pipe (parameter: its server handle)
// and passes every complete line on to the captured text; what is left of an
// unfinished line goes too when the pipe ends.
DWORD WINAPI OutputPipeReader(LPVOID pipe) noexcept;

// Closes the capture pipe, if open, and waits until its reader has passed on
// everything it read.
void CloseOutputPipe();
