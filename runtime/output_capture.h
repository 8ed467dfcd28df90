#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "base/windows_api.h"
#include "runtime/jni_types.h"

// The VM's "vfprintf" hook: keeps what the VM prints for the details of a
// launch error (on the legacy platform it goes to standard error, the hidden
// console). Runs on any VM thread.
jint JNICALL VfprintfHook(FILE* stream, const char* format, va_list arguments) noexcept;

// Reports a launch failure with the captured output as its details, or alone
// when nothing was captured.
void ShowErrorWithCapturedOutput(const char* format, ...);

// The buffers of the capture pipe, each way: the application's writes return
// without waiting for the reader as long as this much is unread.
inline constexpr DWORD kCapturePipeBufferSize = 64 * 1024;
// Room for the capture pipe's name, \\.\pipe\ and the process id.
inline constexpr std::size_t kCapturePipeNameSize = 32;

// The same with the launcher's own report (CR LF lines) after the captured
// output; the report alone is the details when nothing was captured, and on
// the console it follows the message. The legacy platform shows only the
// console's text.
void ShowErrorWithCapturedOutputAndReport(const char* report, const char* format, ...);

// Makes the capture pipe's server end, named \\.\pipe\ and the process id
// (written to name), for overlapped reads. Only this process, on this
// machine, can own it: a name taken by someone else before us leaves the run
// uncaptured (false).
[[nodiscard]] bool TryOpenCapturePipe(char (&name)[kCapturePipeNameSize]);

// Closes the capture pipe unread: the streams could not be pointed at it.
void DiscardCapturePipe();

// Starts the thread that reads the capture pipe, when one is open, as bytes
// arrive and passes every complete line on to the captured text; what is
// left of an unfinished line goes too before a VM message and when the pipe
// is closed. False when the thread cannot start.
[[nodiscard]] bool TryStartOutputPipeReader();

// Closes the capture pipe, if open, once its reader has read everything the
// pipe held (every write that has returned) into the captured text. Safe on
// several threads at once: one closes, the others wait until it is closed.
void CloseOutputPipe();

// While the runtime is loaded and the VM is created, the process's standard
// error (which a windowed launcher lacks) leads into the captured text. The
// runtime's complaints about the launcher's options go through the
// "vfprintf" hook, which comes first among them; the pipe still catches what
// bypasses the hook: what Java code writes to System.err while the VM starts
// (Java takes the process's standard error handle then, on any runtime), and
// what the runtime prints about options it reads before the launcher's (from
// its environment), where its C runtime binds its standard error after the
// swap (older runtimes with a C runtime of their own; one that Windows has
// loaded before the launcher ran never sees the pipe). Only when standard
// error is captured (mode 2) on the NT family; standard output leads into
// the same text when it is captured too, or sent to a file while the process
// has none, for the reasons of a failed start that a runtime prints there.
// Begin before the runtime's library loads.
void BeginRuntimeErrorCapture();
// Gives the process its own standard error back. created false: returns once
// everything written to the pipe is in the captured text.
void EndRuntimeErrorCapture(bool created);
