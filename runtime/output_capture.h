#pragma once

#include <cstdarg>
#include <cstdio>

#include "runtime/jni_types.h"

// The VM's "vfprintf" hook: keeps what the VM prints for the details of a
// launch error (on the legacy platform it goes to standard error, the hidden
// console). Runs on any VM thread.
jint JNICALL VfprintfHook(FILE* stream, const char* format, va_list arguments) noexcept;

// Reports a launch failure with the captured output as its details, or alone
// when nothing was captured.
void ShowErrorWithCapturedOutput(const char* format, ...);
