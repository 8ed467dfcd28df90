/*
 * Allocation wrappers that round a zero count or size up to 1, so a zero request still gets a
 * block, and that abort the process on failure.
 */
#include "base/allocation.h"

#include <cstdlib>

void* AllocateZeroed(std::size_t count, std::size_t size) {
  void* data = std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
  if (data == nullptr) std::abort();
  return data;
}

void* Reallocate(void* data, std::size_t size) {
  void* grown = std::realloc(data, size == 0 ? 1 : size);
  if (grown == nullptr) std::abort();
  return grown;
}
