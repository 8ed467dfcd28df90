#pragma once

#include <cstddef>
#include <cstdlib>
#include <utility>

// malloc/calloc/realloc that end the process when memory runs out, so that no
// caller goes on with a null pointer.
[[nodiscard]] void* AllocateZeroed(std::size_t count, std::size_t size);
[[nodiscard]] void* Reallocate(void* data, std::size_t size);

// Owns memory from the helpers above (or from malloc) and frees it with
// std::free.
template <typename T>
class [[nodiscard]] UniqueMemory {
 public:
  UniqueMemory() = default;
  explicit UniqueMemory(T* data) : data_(data) {}
  UniqueMemory(const UniqueMemory&) = delete;
  UniqueMemory& operator=(const UniqueMemory&) = delete;
  UniqueMemory(UniqueMemory&& other) noexcept : data_(other.release()) {}
  UniqueMemory& operator=(UniqueMemory&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueMemory() { std::free(data_); }

  T* get() const { return data_; }
  [[nodiscard]] T* release() { return std::exchange(data_, nullptr); }
  void reset(T* data = nullptr) { std::free(std::exchange(data_, data)); }

 private:
  T* data_ = nullptr;
};

// count zeroed elements from AllocateZeroed, owned.
template <typename T>
UniqueMemory<T> AllocateZeroedArray(std::size_t count) {
  return UniqueMemory<T>(static_cast<T*>(AllocateZeroed(count, sizeof(T))));
}
