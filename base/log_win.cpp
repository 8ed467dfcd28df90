/*
 * Writes the troubleshooting log to a file that is opened once for appending. TryOpenLog records
 * the performance counter's start and frequency. Each Log call formats one line with
 * AppendLogLine, converts it from the ANSI code page to UTF-8 when that page is not UTF-8, and
 * hands it to a single WriteFile. LogFormat formats into a stack buffer and then goes through Log.
 */
#include "base/log.h"

#include "base/windows_api.h"

#include <cstdarg>

#include "base/allocation.h"
#include "base/format.h"
#include "base/log_text.h"
#include "base/process.h"
#include "base/unique_handle.h"
#include "base/wide_text.h"

namespace {

// Open for the rest of the process once set; written by any thread.
UniqueFile logFile;
LARGE_INTEGER logStart;
LARGE_INTEGER logFrequency;

}  // namespace

bool TryOpenLog(const wchar_t* path) {
  if (logFile) return false;
  *logFile.put() = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  QueryPerformanceFrequency(&logFrequency);
  QueryPerformanceCounter(&logStart);
  return static_cast<bool>(logFile);
}

bool LogIsOn() { return static_cast<bool>(logFile); }

void Log(const char* text, const char* more) {
  if (!logFile) return;
  TextBuffer entry = {};
  AppendText(&entry, text);
  AppendText(&entry, more);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  TextBuffer line = {};
  AppendLogLine(&line, static_cast<std::uint64_t>(now.QuadPart - logStart.QuadPart),
                static_cast<std::uint64_t>(logFrequency.QuadPart), entry.data);
  FreeTextBuffer(&entry);
  const char* bytes = line.data;
  int length = static_cast<int>(line.length);
  UniqueMemory<char> utf8;
  if (!AnsiCodePageIsUtf8()) {
    WideText wide(std::string_view(line.data, line.length));
    // UTF-8 takes at most three bytes for each UTF-16 unit.
    int size = static_cast<int>(wide.size()) * 3;
    // The extra byte leaves the zeroed buffer terminated, though only length bytes are written.
    utf8.reset(static_cast<char*>(AllocateZeroed(static_cast<std::size_t>(size) + 1, 1)));
    bytes = utf8.get();
    length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), utf8.get(), size, nullptr,
                                 nullptr);
  }
  DWORD written = 0;
  // The whole line goes in one WriteFile on a handle opened with FILE_APPEND_DATA, so each write
  // lands at the file's end.
  WriteFile(logFile.get(), bytes, static_cast<DWORD>(length), &written, nullptr);
  FreeTextBuffer(&line);
}

void LogFormat(const char* format, ...) {
  if (!logFile) return;
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  FormatInto(text, sizeof text, format, arguments);
  va_end(arguments);
  Log(text);
}
