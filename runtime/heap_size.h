#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text_buffer.h"

// The heap sizes a launcher sets as shares of the machine's memory.

// What a 32-bit runtime is given at most. Its heap must be one free range of
// address space, and in the 2 GB of a 32-bit process the system's libraries,
// jvm.dll and whatever other software injects split that space: the largest
// free range is usually 1.4 to 1.6 GB, and the VM needs room beside the heap
// for its code cache, class data and thread stacks. 1280 MB leaves about
// 200 MB of that margin.
constexpr std::uint32_t kDefault32BitHeapCapMb = 1280;

struct HeapRequest {
  std::uint64_t physicalMemory;  // bytes; 0 when unknown
  std::uint32_t maxPercent;      // 0: not set; above 100 counts as 100
  std::uint32_t initialPercent;  // 0: not set; above 100 counts as 100
  bool runtimeIs32Bit;
  std::uint32_t cap32BitMb;  // the most a 32-bit runtime is given
};

// "-Xmx", 20 digits, "m" and the ending NUL.
constexpr std::size_t kHeapOptionSize = 26;

struct HeapOptions {
  char maxOption[kHeapOptionSize];      // "-Xmx<N>m", or empty: add nothing
  char initialOption[kHeapOptionSize];  // "-Xms<N>m", or empty: add nothing
  TextBuffer explanation;  // one line for the troubleshooting log, the caller's to free; empty when no percent is set
};

// The options to add for the percents of request, given the VM's options
// (tokens, as the launcher split them). A size is that percent of the
// memory's whole megabytes, rounded down, at least 1 MB, and for a 32-bit
// runtime at most cap32BitMb. An option already present wins: -Xmx,
// -XX:MaxHeapSize= or -XX:MaxRAMPercentage= for the maximum; -Xms,
// -XX:InitialHeapSize= or -XX:InitialRAMPercentage= for the initial size.
// The initial size added is never above the maximum (the one added, or the
// one in the options when it can be read), and a maximum added is never
// below an initial size in the options, so that the VM does not refuse the
// pair. With the memory unknown nothing is added. Sizes are counted in
// 32-bit megabytes: 4 PB and more count as 4 PB - 1 MB.
HeapOptions ChooseHeapOptions(char* const* tokens, int count, const HeapRequest& request);

// A heap size as the VM reads it ("512m", "2G", "1048576": digits and an
// optional k, m, g or t in either case) in bytes; false for anything else,
// and for a size beyond 64 bits.
bool ParseHeapSize(const char* text, std::uint64_t* bytes);
