#pragma once

// 1: an existing directory; 0: an existing file, or a path containing '%'
// (left for later expansion, not examined); -1: nothing exists there.
int GetPathKind(const char* path);

// True when the file cannot be opened for reading (a directory, a file
// without read permission and a file locked against reading count as missing).
bool IsFileMissing(const char* path);
