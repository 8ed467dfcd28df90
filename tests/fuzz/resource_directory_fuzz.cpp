// vantrel-build on a launcher whose resource section is the input: the
// directory reader (tables, names, data entries), the readers of the
// resources it finds, the merge with a configuration, the directory writer
// and the reader again on what was written.
#include <cstddef>
#include <cstdint>

#include "tests/builder/pe_fixture.h"
#include "tests/fuzz/builder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ExerciseLauncher(ExecutableWithResourceSection(std::vector<std::uint8_t>(data, data + size)));
  return 0;
}
