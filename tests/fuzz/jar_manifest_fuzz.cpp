// A jar's manifest: its main section as text, the options made of it, and
// the same bytes as a jar whose manifest is inflated. Every option made is
// one the VM takes, appending them twice adds nothing, and a damaged jar
// costs a BuildError at most.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/builder/build_error.h"
#include "tools/builder/jar_manifest.h"

namespace {

// One file per fuzzing process; removed when the process ends.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    const char* directory = std::getenv("TMPDIR");
    path = std::string(directory && *directory ? directory : "/tmp") + "/jar_manifest_fuzz_" +
           std::to_string(getpid()) + ".jar";
  }
  ~ScratchFile() { std::remove(path.c_str()); }
};

void CheckOptions(std::string_view text) {
  std::vector<ManifestAttribute> attributes;
  std::string problem;
  if (!ParseManifestMainSection(text, &attributes, &problem)) {
    if (problem.empty() || !attributes.empty()) std::abort();
    return;
  }
  std::size_t kept = 0;
  for (const ManifestAttribute& a : attributes) kept += a.name.size() + a.value.size();
  if (kept > text.size()) std::abort();
  ManifestOptions found = OptionsFromManifest(attributes);
  for (const std::string& option : found.options) {
    if (option.rfind("--", 0) != 0 || option.find_first_of(" \"") != std::string::npos) std::abort();
    if (option.size() < 12 || option.compare(option.size() - 12, 12, "=ALL-UNNAMED") != 0) std::abort();
  }
  const std::string configured = "-Dx=1";
  std::string once = AppendOptions(configured, found.options);
  if (once.rfind(configured, 0) != 0 || AppendOptions(once, found.options) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckOptions(std::string_view(reinterpret_cast<const char*>(data), size));

  static const ScratchFile file;
  std::FILE* out = std::fopen(file.path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  try {
    std::optional<std::string> manifest = ReadManifestIfHolds(file.path, "a/Main.class");
    if (manifest && manifest->size() > kLargestJarManifest) std::abort();
    if (manifest) CheckOptions(*manifest);
  } catch (const BuildError&) {
  }
  return 0;
}
