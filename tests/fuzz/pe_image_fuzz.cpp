// vantrel-build on a whole launcher file: headers, sections, the resource
// directory and every resource the builder reads, then configured, written
// and read back.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/builder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ExerciseLauncher(std::vector<std::uint8_t>(data, data + size));
  return 0;
}
