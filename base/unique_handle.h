#pragma once

#include "base/windows_api.h"

#include "base/last_error.h"

#include <utility>

// Owns one Win32 handle. Traits give the handle type, the value that means
// "no handle" (null or INVALID_HANDLE_VALUE, by kind) and the close function.
template <typename Traits>
class UniqueResource {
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

  // Closing keeps the thread's last-error value, so a failure can still be
  // reported after the handles of the failed step are gone.
  void reset(Type value = Traits::None()) {
    Type old = std::exchange(value_, value);
    if (old != Traits::None()) {
      ScopedLastError keep;
      Traits::Close(old);
    }
  }

 private:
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
}  // namespace unique_handle_traits

using UniqueHandle = UniqueResource<unique_handle_traits::NullIsNone<HANDLE, unique_handle_traits::CloseKernelHandle>>;
using UniqueFile = UniqueResource<unique_handle_traits::InvalidIsNone<unique_handle_traits::CloseKernelHandle>>;
using UniqueFind = UniqueResource<unique_handle_traits::InvalidIsNone<unique_handle_traits::CloseFind>>;
using UniqueKey = UniqueResource<unique_handle_traits::NullIsNone<HKEY, unique_handle_traits::CloseKey>>;
using UniqueModule = UniqueResource<unique_handle_traits::NullIsNone<HMODULE, unique_handle_traits::CloseModule>>;
using UniqueServiceHandle = UniqueResource<unique_handle_traits::NullIsNone<SC_HANDLE, unique_handle_traits::CloseService>>;
using UniqueBitmap = UniqueResource<unique_handle_traits::NullIsNone<HBITMAP, unique_handle_traits::CloseBitmap>>;
using UniqueEventSource = UniqueResource<unique_handle_traits::NullIsNone<HANDLE, unique_handle_traits::CloseEventSource>>;
