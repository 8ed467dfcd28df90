#pragma once

#include "base/windows_api.h"

// Keeps the thread's last-error value across a scope: what runs inside (a
// close, a message, a string load) may change it, the caller's report still
// reads the error of the step that failed.
//
//   ScopedLastError keep;
//   LockWindowUpdate(nullptr);
//   return false;  // the error of the failed call is still the last error
class ScopedLastError {
 public:
  ScopedLastError() : error_(GetLastError()) {}
  ~ScopedLastError() { SetLastError(error_); }
  ScopedLastError(const ScopedLastError&) = delete;
  ScopedLastError& operator=(const ScopedLastError&) = delete;

  DWORD error() const { return error_; }

 private:
  DWORD error_;
};
