// vantrel-build's version information, string table and manifest: the
// readers on a launcher's resource bytes (the input), and the writers on
// values the input describes, whose output must read back as written or be
// refused with a BuildError. Values can be long from a short input: the
// input is a list of (length, character) pairs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/builder_fuzz.h"
#include "tools/builder/manifest.h"
#include "tools/builder/string_table.h"
#include "tools/builder/version_info.h"

namespace {

// The input read from the front: numbers and texts of any length.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
  // A text of a length up to 65535 + 255 repeating one printable ASCII character, then a few literal bytes.
  std::string Text() {
    std::size_t length = Word() + Byte();
    char c = static_cast<char>(' ' + Byte() % 95);
    std::string text(length, c);
    for (std::uint8_t n = Byte() % 4; n > 0; --n) text += static_cast<char>(' ' + Byte() % 95);
    return text;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  ReadVersionResource(bytes);
  // Any manifest's settings, written as the builder's own, read back the same.
  if (auto settings = ReadManifest(std::string(bytes.begin(), bytes.end()))) {
    auto again = ReadManifest(MakeManifest(*settings));
    if (!again || again->executionLevel != settings->executionLevel || again->dpiAwareness != settings->dpiAwareness ||
        again->codePage != settings->codePage) {
      FuzzFinding("a manifest's settings read differently once the builder writes them");
    }
  }

  Reader in{data, size};
  VersionInfo info;
  for (auto& part : info.fileVersion) part = in.Word();
  info.productVersion = info.fileVersion;
  for (std::uint8_t n = in.Byte() % 6; n > 0; --n) {
    std::string key = in.Text();
    key.resize(key.size() % 40);
    if (key.empty()) key = "Comments";
    info.strings.emplace_back(key, in.Text());
  }
  try {
    std::vector<std::uint8_t> block = MakeVersionResource(info);
    auto back = ReadVersionResource(block);
    if (!back || back->fileVersion != info.fileVersion) FuzzFinding("a written version block does not read back");
    std::size_t k = 0;
    for (const auto& [key, value] : info.strings) {
      if (value.empty()) continue;
      if (k >= back->strings.size() || back->strings[k].first != key || back->strings[k].second != value) {
        FuzzFinding("a written version text reads back differently");
      }
      ++k;
    }
  } catch (const BuildError&) {
  }

  StringTable table;
  for (std::uint8_t n = in.Byte() % 4; n > 0; --n) {
    std::uint16_t id = in.Word();
    table[id] = in.Text();
  }
  try {
    std::vector<Resource> blocks = MakeStringTableResources(table);
    StringTable back = ReadStringTable(blocks, "fuzz.exe");
    for (const auto& [id, text] : table) {
      if (!text.empty() && (back.count(id) == 0 || back[id] != text)) FuzzFinding("a written string reads back differently");
    }
  } catch (const BuildError&) {
  }
  return 0;
}
