#pragma once

#include "base/windows_api.h"

#include "base/last_error.h"

#include <utility>

// Owns one Win32 handle. Traits give the handle type, the value that means
// "no handle" (null or INVALID_HANDLE_VALUE, by kind) and the close function.
template <typename Traits>
class [[nodiscard]] UniqueResource {
 public:
  using Type = typename Traits::Type;

  UniqueResource() = default;
  explicit UniqueResource(Type value) : value_(value) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueResource() { reset(); }

  Type get() const { return value_; }
  explicit operator bool() const { return value_ != Traits::None(); }

  [[nodiscard]] Type release() { return std::exchange(value_, Traits::None()); }

  // For a function that opens into an out-parameter: closes what is owned and
  // gives the address of the empty slot, so the handle is owned from the
  // moment it exists.
  Type* put() {
    reset();
    return &value_;
  }

  // Closing keeps the thread's last-error value, so a failure can still be
  // reported after the handles of the failed step are gone.
  void reset(Type value = Traits::None()) {
    Type old = std::exchange(value_, value);
    if (old != Traits::None()) CloseKeepingLastError(old);
  }

 private:
  // Out of line: one copy for each kind of handle, not one at every owner's end.
  [[gnu::noinline]] static void CloseKeepingLastError(Type value) {
    ScopedLastError keep;
    Traits::Close(value);
  }

  Type value_ = Traits::None();
};

namespace unique_handle_traits {
template <typename T, void (*CloseFunction)(T)>
struct NullIsNone {
  using Type = T;
  static Type None() { return nullptr; }
  static void Close(Type h) { CloseFunction(h); }
};
template <void (*CloseFunction)(HANDLE)>
struct InvalidIsNone {
  using Type = HANDLE;
  static Type None() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { CloseFunction(h); }
};
inline void CloseKernelHandle(HANDLE h) { CloseHandle(h); }
inline void CloseFind(HANDLE h) { FindClose(h); }
inline void CloseKey(HKEY h) { RegCloseKey(h); }
inline void CloseModule(HMODULE h) { FreeLibrary(h); }
inline void CloseService(SC_HANDLE h) { CloseServiceHandle(h); }
inline void CloseBitmap(HBITMAP h) { DeleteObject(h); }
inline void CloseEventSource(HANDLE h) { DeregisterEventSource(h); }
inline void CloseView(void* view) { UnmapViewOfFile(view); }
}  // namespace unique_handle_traits

using UniqueHandle = UniqueResource<unique_handle_traits::NullIsNone<HANDLE, unique_handle_traits::CloseKernelHandle>>;
using UniqueFile = UniqueResource<unique_handle_traits::InvalidIsNone<unique_handle_traits::CloseKernelHandle>>;
using UniqueFind = UniqueResource<unique_handle_traits::InvalidIsNone<unique_handle_traits::CloseFind>>;
using UniqueKey = UniqueResource<unique_handle_traits::NullIsNone<HKEY, unique_handle_traits::CloseKey>>;
using UniqueModule = UniqueResource<unique_handle_traits::NullIsNone<HMODULE, unique_handle_traits::CloseModule>>;
using UniqueServiceHandle = UniqueResource<unique_handle_traits::NullIsNone<SC_HANDLE, unique_handle_traits::CloseService>>;
using UniqueBitmap = UniqueResource<unique_handle_traits::NullIsNone<HBITMAP, unique_handle_traits::CloseBitmap>>;
using UniqueEventSource = UniqueResource<unique_handle_traits::NullIsNone<HANDLE, unique_handle_traits::CloseEventSource>>;
using UniqueView = UniqueResource<unique_handle_traits::NullIsNone<void*, unique_handle_traits::CloseView>>;

// Holds a critical section from Lock() to the end of the scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
  ~CriticalSectionLock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION& section_;
};

[[nodiscard]] inline CriticalSectionLock Lock(CRITICAL_SECTION& section) { return CriticalSectionLock(section); }
