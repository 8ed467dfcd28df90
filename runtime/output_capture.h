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

// The same with the launcher's own report (CR LF lines) after the captured
// output; the report alone is the details when nothing was captured, and on
// the console it follows the message. The legacy platform shows only the
// console's text.
void ShowErrorWithCapturedOutputAndReport(const char* report, const char* format, ...);

// Thread procedure: reads the capture pipe (parameter: its server handle)
// and passes every complete line on to the captured text; what is left of an
// unfinished line goes too when the pipe ends.
DWORD WINAPI OutputPipeReader(LPVOID pipe) noexcept;

// Closes the capture pipe, if open, and waits until its reader has passed on
// everything it read.
void CloseOutputPipe();

// While the runtime is loaded and the VM is created, the process's standard
// error (which a windowed launcher lacks) leads into the captured text, so
// that what the runtime writes there before its "vfprintf" hook exists (its
// complaint about a refused option) becomes the details of the failure. Only
// when standard error is captured (mode 2) on the NT family. Begin before the
// runtime's library loads: its C runtime takes its standard error then.
void BeginRuntimeErrorCapture();
// Gives the process its own standard error back. created false: returns once
// everything written to the pipe is in the captured text.
void EndRuntimeErrorCapture(bool created);
