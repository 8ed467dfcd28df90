#pragma once

// The TOML library, as every file of the builder includes it.
//
// The library checks its own state with TOML_ASSERT. Under NDEBUG it drops
// those checks and takes them as promises to the optimiser, so an input
// that breaks one is undefined behaviour. Here every check stays in force
// whatever the build (NDEBUG is lifted while the library is read) and a
// failed one throws a LibraryCheckError, reported as a clean error.
[[noreturn]] void TomlCheckFailed(const char* check);
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::TomlCheckFailed(#expr))
#ifdef NDEBUG
#undef NDEBUG
#include <toml++/toml.h>
#define NDEBUG
#else
#include <toml++/toml.h>
#endif
