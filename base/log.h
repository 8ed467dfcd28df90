#pragma once

// The troubleshooting log: a file the launcher appends its steps to when the
// user names one. Off until TryOpenLog opens it, and then every entry is one
// write of one line (AppendLogLine's form, in UTF-8) with the time since the
// log was opened, so that entries of several threads or processes never mix
// within a line. A log that cannot be written is silently dropped.

// Opens the file for appending, made if missing; false when it cannot be
// opened, or a log is open already.
[[nodiscard]] bool TryOpenLog(const wchar_t* path);

bool LogIsOn();

// One entry: text, then more (either may be null), in the ANSI code page.
void Log(const char* text, const char* more = nullptr);

// One entry made by a printf format; cut at 1 KB, so long texts (paths,
// options) go through Log.
void LogFormat(const char* format, ...);
