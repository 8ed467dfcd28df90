#pragma once

#include <cstddef>

// malloc/calloc/realloc that end the process when memory runs out, so that no
// caller goes on with a null pointer.
void* AllocateZeroed(std::size_t count, std::size_t size);
void* Reallocate(void* data, std::size_t size);
