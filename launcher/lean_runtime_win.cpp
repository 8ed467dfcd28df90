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

// The C runtime's start-up code asks for a few more pieces that the launcher
// does not use. These stand in for them, so that their code (about 4 KB) and
// the thread-local storage section stay out of the executable:
//  - fix-ups of data that the program imports from DLLs by pointer: it
//    imports functions only (-Wl,--disable-auto-import makes the link fail
//    if that ever changes);
//  - thread-local variables: it declares none;
//  - the translation of processor exceptions into C signals: it installs no
//    signal handler, so an exception goes on to the system as it would;
//  - the reports of the C math library's errors: it calls none.
#include <windows.h>

extern "C" {
void _pei386_runtime_relocator() {}
LPTOP_LEVEL_EXCEPTION_FILTER __mingw_oldexcpt_handler = nullptr;
LONG CALLBACK _gnu_exception_handler(EXCEPTION_POINTERS* exception) {
  return __mingw_oldexcpt_handler != nullptr ? __mingw_oldexcpt_handler(exception) : EXCEPTION_CONTINUE_SEARCH;
}
extern const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback;
const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;
int __mingw_initltsdrot_force = 0;
int __mingw_initltsdyn_force = 0;
int __mingw_initltssuo_force = 0;
int _MINGW_INSTALL_DEBUG_MATHERR = 0;
void __mingw_setusermatherr(int (*)(struct _exception*)) {}
int _matherr(struct _exception*) { return 0; }
}
