#pragma once

enum class PathKind {
  kDirectory,  // an existing directory
  kFile,       // an existing file, or a path holding '%' (left for later expansion, not examined)
  kMissing,    // nothing exists there
};

PathKind GetPathKind(const char* path);

// True when the file cannot be opened for reading (a directory, a file
// without read permission and a file locked against reading count as missing).
bool IsFileMissing(const char* path);
