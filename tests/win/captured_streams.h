#pragma once

// What the C runtime's standard output and error receive while an object of
// this class lives, for tests of messages in console mode.

#include "base/windows_api.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <utility>

class CapturedStreams {
 public:
  CapturedStreams() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      saved_[fd - 1] = _dup(fd);
      files_[fd - 1] = TemporaryFile(fd);
      int capture = _open(files_[fd - 1].c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
      _dup2(capture, fd);
      _close(capture);
    }
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;
  ~CapturedStreams() { Restore(); }

  // Ends the capture; returns standard output and standard error.
  std::pair<std::string, std::string> Take() {
    Restore();
    return {Read(files_[0]), Read(files_[1])};
  }

  // Ends the capture; returns standard error.
  std::string TakeError() { return Take().second; }

 private:
  static std::string TemporaryFile(int fd) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    return std::string(base) + "vantrel-captured-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(fd);
  }
  static std::string Read(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
      std::fclose(file);
    }
    DeleteFileA(path.c_str());
    return text;
  }
  void Restore() {
    if (saved_[0] < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      _dup2(saved_[fd - 1], fd);
      _close(saved_[fd - 1]);
      saved_[fd - 1] = -1;
    }
  }

  int saved_[2] = {-1, -1};
  std::string files_[2];
};

// The system's text for an error code, as the message routines ask for it.
inline std::string SystemText(DWORD error) {
  char text[4000] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  return text;
}
