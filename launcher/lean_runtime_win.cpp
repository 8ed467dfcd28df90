// The launcher is built without exceptions. These replace the few pieces of
// the C++ runtime that would otherwise throw, so that its exception and
// demangling machinery (over 100 KB) stays out of the executable. Running out
// of memory or a broken length invariant ends the process.

#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
  void* data = std::malloc(size == 0 ? 1 : size);
  if (data == nullptr) std::abort();
  return data;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* data) noexcept { std::free(data); }
void operator delete(void* data, std::size_t) noexcept { std::free(data); }
void operator delete[](void* data) noexcept { std::free(data); }
void operator delete[](void* data, std::size_t) noexcept { std::free(data); }

namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
}  // namespace std
