/*
 * Tests how heap options are chosen from shares of physical memory. ChooseHeapOptions takes the
 * split option tokens and a HeapRequest (memory in bytes, maximum and initial percents, 32-bit
 * flag, 32-bit cap in MB). It returns -Xmx and -Xms texts plus an explanation the caller frees. An
 * option already setting a size or RAM percentage leaves its share alone, and the two sizes are
 * kept consistent. ParseHeapSize reads size texts.
 */
#include "runtime/heap_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/command_line.h"

namespace {

constexpr std::uint64_t kMb = 1024 * 1024;
constexpr std::uint64_t kGb = 1024 * kMb;

struct HeapCase {
  const char* options;  // the VM's option text, split as the launcher splits it
  // Physical memory in bytes; it is counted in whole megabytes, rounded down.
  std::uint64_t memory;
  // 0 asks for no option; above 100 is not refused here.
  std::uint32_t maxPercent;
  std::uint32_t initialPercent;
  bool is32Bit;
  // Expected texts; "" means no option is added or no explanation is given.
  const char* maxOption;
  const char* initialOption;
  const char* explanation;
};

// Shares are whole MB of memory times the percent over 100, rounded down. For example, 1000 MB + 1
// MB - 1 byte counts as 1000 MB, and 33% of it is 330. 10% of 16384 is 1638.4, so -Xms1638m.
// Memory under 1 MB means unknown, and neither share applies. The last -Xmx wins (8g then 1g gives
// 1024). A MaxRAMPercentage caps the initial size by its share, while an unreadable MaxHeapSize
// sets no maximum here.
const HeapCase kHeapCases[] = {
    {"", 16 * kGb, 0, 0, false, "", "", ""},
    {"-Xmx512m", 16 * kGb, 0, 0, true, "", "", ""},
    {"", 16 * kGb, 25, 0, false, "-Xmx4096m", "", "max-heap-percent 25 of 16384 MB: -Xmx4096m"},
    {"", 16 * kGb, 100, 0, false, "-Xmx16384m", "", "max-heap-percent 100 of 16384 MB: -Xmx16384m"},
    // Above 100 is the caller's to refuse; it never asks for more than the memory.
    {"", 16 * kGb, 150, 0, false, "-Xmx16384m", "", "max-heap-percent 150 of 16384 MB: -Xmx16384m"},
    // Sizes are counted in 32-bit megabytes: 4 PB of memory and more count as 4 PB - 1 MB.
    {"", UINT64_MAX, 100, 0, false, "-Xmx4294967295m", "", "max-heap-percent 100 of 4294967295 MB: -Xmx4294967295m"},
    {"", 16 * kGb, 50, 0, false, "-Xmx8192m", "", "max-heap-percent 50 of 16384 MB: -Xmx8192m"},
    {"", 16 * kGb, 50, 0, true, "-Xmx1280m", "",
     "max-heap-percent 50 of 16384 MB: 8192 MB, capped at 1280 MB for a 32-bit runtime: -Xmx1280m"},
    {"", 4 * kGb, 25, 0, true, "-Xmx1024m", "", "max-heap-percent 25 of 4096 MB: -Xmx1024m"},
    // Whole megabytes of memory, the share rounded down, never below 1 MB.
    {"", 1000 * kMb + kMb - 1, 33, 0, false, "-Xmx330m", "", "max-heap-percent 33 of 1000 MB: -Xmx330m"},
    {"", 50 * kMb, 1, 0, false, "-Xmx1m", "", "max-heap-percent 1 of 50 MB: -Xmx1m"},
    {"", kMb - 1, 25, 10, false, "", "", "memory size unknown: heap percents not applied"},
    {"-ea -Xmx512m", 16 * kGb, 25, 0, false, "", "", "-Xmx512m already in the options: max-heap-percent left alone"},
    {"-XX:MaxHeapSize=1g", 16 * kGb, 25, 0, false, "", "",
     "-XX:MaxHeapSize=1g already in the options: max-heap-percent left alone"},
    {"-XX:MaxRAMPercentage=50.0", 16 * kGb, 25, 0, true, "", "",
     "-XX:MaxRAMPercentage=50.0 already in the options: max-heap-percent left alone"},
    {"", 16 * kGb, 0, 10, false, "", "-Xms1638m", "initial-heap-percent 10 of 16384 MB: -Xms1638m"},
    // Another runtime's -Xmso (a thread stack size) is not an initial heap.
    {"-Xmso256k", 16 * kGb, 0, 25, false, "", "-Xms4096m", "initial-heap-percent 25 of 16384 MB: -Xms4096m"},
    {"-XX:InitialHeapSize=256m", 16 * kGb, 0, 10, false, "", "",
     "-XX:InitialHeapSize=256m already in the options: initial-heap-percent left alone"},
    {"-XX:InitialRAMPercentage=5", 16 * kGb, 0, 10, false, "", "",
     "-XX:InitialRAMPercentage=5 already in the options: initial-heap-percent left alone"},
    {"", 16 * kGb, 25, 10, false, "-Xmx4096m", "-Xms1638m",
     "max-heap-percent 25 of 16384 MB: -Xmx4096m; initial-heap-percent 10 of 16384 MB: -Xms1638m"},
    // The initial size never goes above the maximum, whoever set it.
    {"", 16 * kGb, 25, 50, false, "-Xmx4096m", "-Xms4096m",
     "max-heap-percent 25 of 16384 MB: -Xmx4096m; "
     "initial-heap-percent 50 of 16384 MB: 8192 MB, lowered to the maximum heap: -Xms4096m"},
    {"-Xmx2g", 16 * kGb, 0, 50, false, "", "-Xms2048m",
     "initial-heap-percent 50 of 16384 MB: 8192 MB, lowered to the maximum heap: -Xms2048m"},
    {"-Xmx8g -Xmx1g", 16 * kGb, 0, 50, false, "", "-Xms1024m",
     "initial-heap-percent 50 of 16384 MB: 8192 MB, lowered to the maximum heap: -Xms1024m"},
    {"-XX:MaxRAMPercentage=25", 16 * kGb, 0, 50, false, "", "-Xms4096m",
     "initial-heap-percent 50 of 16384 MB: 8192 MB, lowered to the maximum heap: -Xms4096m"},
    {"", 16 * kGb, 0, 50, true, "", "-Xms1280m",
     "initial-heap-percent 50 of 16384 MB: 8192 MB, capped at 1280 MB for a 32-bit runtime: -Xms1280m"},
    {"-XX:MaxHeapSize=lots", 16 * kGb, 0, 50, true, "", "-Xms1280m",
     "initial-heap-percent 50 of 16384 MB: 8192 MB, capped at 1280 MB for a 32-bit runtime: -Xms1280m"},
    // A maximum added is never below an initial size already set.
    {"-Xms3g", 16 * kGb, 10, 0, false, "-Xmx3072m", "",
     "max-heap-percent 10 of 16384 MB, raised to -Xms3g in the options: -Xmx3072m"},
    {"-Xms3g", 16 * kGb, 10, 20, false, "-Xmx3072m", "",
     "max-heap-percent 10 of 16384 MB, raised to -Xms3g in the options: -Xmx3072m; "
     "-Xms3g already in the options: initial-heap-percent left alone"},
};

TEST(ChooseHeapOptions, AddsTheSharesThatNoOptionSets) {
  for (const HeapCase& c : kHeapCases) {
    int count = 0;
    char** tokens = nullptr;
    // Tokens are split as for the VM, so quoted options reach ChooseHeapOptions as single tokens.
    SplitCommandLine(c.options, &count, &tokens, false);
    // Fields in order: memory, maximum percent, initial percent, 32-bit flag, cap in MB.
    HeapRequest request{c.memory, c.maxPercent, c.initialPercent, c.is32Bit, kDefault32BitHeapCapMb};
    HeapOptions chosen = ChooseHeapOptions(tokens, count, request);
    // The tokens are freed before the checks. Only the explanation buffer needs FreeTextBuffer
    // afterwards.
    FreeArguments(count, tokens);
    std::string shown = std::string("[") + c.options + "] " + std::to_string(c.memory) + " bytes, " +
                        std::to_string(c.maxPercent) + "/" + std::to_string(c.initialPercent) + "%" +
                        (c.is32Bit ? " 32-bit" : "");
    EXPECT_STREQ(chosen.maxOption, c.maxOption) << shown;
    EXPECT_STREQ(chosen.initialOption, c.initialOption) << shown;
    // When nothing is explained the explanation data may be null, which is compared as "".
    EXPECT_STREQ(chosen.explanation.data != nullptr ? chosen.explanation.data : "", c.explanation) << shown;
    FreeTextBuffer(&chosen.explanation);
  }
}

TEST(ChooseHeapOptions, TheCapIsTheCallers) {
  // The cap comes from the request: 50% (8192 MB) and 60% (9830 MB) both fall to 1024. Null tokens
  // with a count of 0 are accepted.
  HeapRequest request{16 * kGb, 50, 60, true, 1024};
  HeapOptions chosen = ChooseHeapOptions(nullptr, 0, request);
  EXPECT_STREQ(chosen.maxOption, "-Xmx1024m");
  EXPECT_STREQ(chosen.initialOption, "-Xms1024m");
  FreeTextBuffer(&chosen.explanation);
}

// A size is decimal digits with an optional single k, m, g or t in either case. There is no sign,
// space or longer suffix. Values past 64 bits are refused: 16777215t is 2^64 - 2^40, which fits,
// while 16777216t is 2^64.
TEST(ParseHeapSize, ReadsSizesAsTheVmDoes) {
  struct Case {
    const char* text;
    bool valid;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"512m", true, 512 * kMb},
      {"2G", true, 2 * kGb},
      {"1048576", true, kMb},
      {"64k", true, 64 * 1024},
      {"3T", true, 3 * 1024 * kGb},
      {"0", true, 0},
      {"18446744073709551615", true, UINT64_MAX},
      {"16777215t", true, 16777215ULL << 40},
      {"16777216t", false, 0},
      {"18446744073709551616", false, 0},
      {"", false, 0},
      {"m", false, 0},
      {"-1", false, 0},
      {"12x", false, 0},
      {"1mb", false, 0},
      {" 1m", false, 0},
  };
  for (const Case& c : cases) {
    // bytes starts at 7 but is checked only for valid texts; what a failed parse leaves there is
    // not checked.
    std::uint64_t bytes = 7;
    EXPECT_EQ(ParseHeapSize(c.text, &bytes), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

}  // namespace
