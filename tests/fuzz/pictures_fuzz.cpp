// vantrel-build's picture readers: a splash bitmap (BMP) or an icon (ICO)
// as a configuration names it, turned into resources and back into the
// file --print --extract writes, which must read again as the same resources.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/builder_fuzz.h"
#include "tools/builder/pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  std::string problem;
  std::vector<std::uint8_t> bitmap = BitmapResourceFromFile(file, problem);
  if (problem.empty()) {
    std::vector<std::uint8_t> again = BitmapResourceFromFile(BitmapFileFromResource(bitmap), problem);
    if (!problem.empty() || again != bitmap) FuzzFinding("an extracted bitmap does not read back as the same resource");
  }
  std::vector<Resource> icon = IconResourcesFromFile(file, 1, problem);
  if (problem.empty()) {
    std::vector<std::uint8_t> extracted = IconFileFromResources(icon, 1);
    if (extracted.empty()) FuzzFinding("an icon's resources do not give an icon file");
    std::vector<Resource> again = IconResourcesFromFile(extracted, 1, problem);
    if (!problem.empty() || again.size() != icon.size()) FuzzFinding("an extracted icon does not read back");
    for (std::size_t i = 0; i < icon.size(); ++i) {
      if (again[i].data != icon[i].data || !(again[i].name == icon[i].name)) {
        FuzzFinding("an extracted icon reads back differently");
      }
    }
  }
  // Resources as a crafted launcher may carry them: the group is the input,
  // and what --print --extract writes stays in proportion to the launcher.
  Resource group;
  group.type = ResourceKey::Number(kRtGroupIcon);
  group.name = ResourceKey::Number(1);
  group.data = file;
  Resource image;
  image.type = ResourceKey::Number(kRtIcon);
  image.name = ResourceKey::Number(1);
  image.data.assign(4000, 0);
  std::vector<std::uint8_t> extracted = IconFileFromResources({group, image}, 1);
  if (extracted.size() > 16 + 2 * size + 4000) FuzzFinding("an icon file out of proportion to its resources");
  return 0;
}
