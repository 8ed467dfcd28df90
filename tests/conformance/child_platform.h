#pragma once

#include <string>

#include "runtime/jni_types.h"

// What the scenario child needs from its platform.

// JNI_CreateJavaVM of the runtime library at `path` (UTF-8); null when the
// library or the export is missing (the reason is printed).
CreateJavaVMFunction LoadCreateJavaVM(const std::string& path);

// Bytes that the Java runtime wrote with its default charset, as UTF-8: the
// ANSI code page on Windows, the locale's (UTF-8) elsewhere.
std::string DefaultCharsetToUtf8(const std::string& bytes);

// `name` joined to `directory` with the platform's separator.
std::string JoinPath(const std::string& directory, const std::string& name);

// Text in the ANSI code page as UTF-16, the conversion the launcher's Java
// calls are given: a new buffer (released with free) of *length units; null
// when the text cannot be converted. Windows-1252 on Linux, the system's
// ANSI code page on Windows.
jchar* AnsiToUtf16(const char* text, jsize* length);

// UTF-8 text in the encoding a runtime reads option strings in: the ANSI
// code page on Windows, the locale's charset (UTF-8 here) elsewhere.
std::string Utf8ToOptionText(const std::string& utf8);
