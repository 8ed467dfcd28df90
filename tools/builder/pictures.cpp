#include "tools/builder/pictures.h"

#include <algorithm>

#include "tools/builder/binary.h"

namespace {

// True when the colour table the info header describes (and, for a 40-byte
// header with bit fields, the three masks) ends at or before `pixelsAt`.
bool PaletteFits(const std::uint8_t* info, std::uint32_t headerSize, std::uint16_t bits, std::uint32_t compression,
                 std::uint32_t pixelsAt) {
  std::uint64_t colours = ReadU32(info + 32);
  if (bits <= 8) {
    if (colours > (1u << bits)) return false;
    if (colours == 0) colours = 1u << bits;
  }
  std::uint64_t masks = (headerSize == 40 && compression == 3) ? 12 : 0;
  return 14 + std::uint64_t{headerSize} + masks + 4 * colours <= pixelsAt;
}

}  // namespace

std::vector<std::uint8_t> BitmapResourceFromFile(const std::vector<std::uint8_t>& file, std::string& problem) {
  problem.clear();
  if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') {
    problem = "is not a BMP file";
    return {};
  }
  const std::uint8_t* info = file.data() + 14;
  std::uint32_t headerSize = ReadU32(info);
  std::uint32_t pixelsAt = ReadU32(file.data() + 10);
  auto width = static_cast<std::int32_t>(ReadU32(info + 4));
  auto height = static_cast<std::int32_t>(ReadU32(info + 8));
  std::uint16_t planes = ReadU16(info + 12);
  std::uint16_t bits = ReadU16(info + 14);
  std::uint32_t compression = ReadU32(info + 16);
  if (headerSize < 40 || headerSize > 124 || 14 + headerSize > file.size()) {
    problem = "is not a Windows BMP file (unsupported info header)";
  } else if (width <= 0 || height == 0 || planes != 1 ||
             (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    problem = "is not a usable BMP picture (bad size, planes or bit depth)";
  } else if (pixelsAt < 14 + headerSize || pixelsAt >= file.size()) {
    problem = "is a truncated BMP file";
  } else if (!PaletteFits(info, headerSize, bits, compression, pixelsAt)) {
    // A resource has no file header: Windows finds the pixels right after
    // the palette, so the palette must lie before them.
    problem = "is not a usable BMP picture (its colour table does not fit before its pixels)";
  } else if (compression == 0) {
    std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(width)} * bits + 31) / 32 * 4;
    std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    // Divided, not multiplied: the product of two crafted sizes can overflow.
    if (stride > (file.size() - pixelsAt) / rows) problem = "is a truncated BMP file";
  }
  if (!problem.empty()) return {};
  // A resource has no file header saying where the pixels start: Windows
  // takes them from right after the colour table. Bytes between the two
  // (a colour profile, say) are left out, so that the pixels follow at once.
  std::uint64_t colours = ReadU32(info + 32);
  if (bits <= 8 && colours == 0) colours = 1u << bits;
  std::uint64_t tableEnd = 14 + std::uint64_t{headerSize} + ((headerSize == 40 && compression == 3) ? 12 : 0) + 4 * colours;
  std::vector<std::uint8_t> resource(file.begin() + 14, file.begin() + static_cast<std::ptrdiff_t>(tableEnd));
  resource.insert(resource.end(), file.begin() + pixelsAt, file.end());
  std::uint64_t gap = pixelsAt - tableEnd;
  constexpr std::uint32_t kProfileEmbedded = 0x4D424544, kProfileLinked = 0x4C494E4B, kSrgb = 0x73524742;
  if (gap > 0 && headerSize >= 124) {
    std::uint32_t space = ReadU32(resource.data() + 56);
    std::uint32_t profileAt = ReadU32(resource.data() + 112);  // from the start of the info header
    if (space == kProfileEmbedded || space == kProfileLinked) {
      if (14 + std::uint64_t{profileAt} >= pixelsAt) {
        WriteU32(resource.data() + 112, static_cast<std::uint32_t>(profileAt - gap));
      } else {
        // The profile lay in the gap: the picture is shown as sRGB.
        WriteU32(resource.data() + 56, kSrgb);
        WriteU32(resource.data() + 112, 0);
        WriteU32(resource.data() + 116, 0);
      }
    }
  }
  return resource;
}

std::vector<std::uint8_t> BitmapFileFromResource(const std::vector<std::uint8_t>& resource) {
  // The pixels follow the info header and the palette (or, for 16 and 32
  // bits with bit fields and a 40-byte header, the three masks).
  std::uint32_t headerSize = resource.size() >= 40 ? ReadU32(resource.data()) : 40;
  std::uint16_t bits = resource.size() >= 40 ? ReadU16(resource.data() + 14) : 0;
  std::uint32_t compression = resource.size() >= 40 ? ReadU32(resource.data() + 16) : 0;
  std::uint32_t colours = resource.size() >= 40 ? ReadU32(resource.data() + 32) : 0;
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  std::uint32_t masks = (headerSize == 40 && compression == 3) ? 12 : 0;
  // A crafted header could place the pixels past the end: they are never
  // further than the file's end.
  std::uint64_t pixelsAt = std::min<std::uint64_t>(14 + std::uint64_t{headerSize} + masks + 4 * std::uint64_t{colours},
                                                   14 + resource.size());
  ByteWriter w;
  w.U8('B');
  w.U8('M');
  w.U32(static_cast<std::uint32_t>(14 + resource.size()));
  w.U32(0);
  w.U32(static_cast<std::uint32_t>(pixelsAt));
  w.Bytes(resource.data(), resource.size());
  return std::move(w.Contents());
}

std::vector<Resource> IconResourcesFromFile(const std::vector<std::uint8_t>& file, std::uint16_t groupId,
                                            std::string& problem) {
  problem.clear();
  if (file.size() < 6 || ReadU16(file.data()) != 0 || ReadU16(file.data() + 2) != 1) {
    problem = "is not an ICO file";
    return {};
  }
  std::uint16_t count = ReadU16(file.data() + 4);
  if (count == 0 || 6 + 16u * count > file.size()) {
    problem = count == 0 ? "is an ICO file without images" : "is a truncated ICO file";
    return {};
  }
  std::vector<Resource> resources;
  ByteWriter group;
  group.U16(0);
  group.U16(1);
  group.U16(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* e = file.data() + 6 + 16 * i;
    std::uint32_t size = ReadU32(e + 8);
    std::uint32_t offset = ReadU32(e + 12);
    if (size < 8 || offset > file.size() || size > file.size() - offset) {
      problem = "is a truncated ICO file (image " + std::to_string(i + 1) + ")";
      return {};
    }
    const std::uint8_t* image = file.data() + offset;
    bool png = image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' && image[3] == 'G';
    if (!png && ReadU32(image) != 40) {
      problem = "is not a valid ICO file (image " + std::to_string(i + 1) + " is neither a bitmap nor PNG)";
      return {};
    }
    Resource icon;
    icon.type = ResourceKey::Number(kRtIcon);
    icon.name = ResourceKey::Number(static_cast<std::uint16_t>(i + 1));
    icon.language = kNeutralLanguage;
    icon.data.assign(image, image + size);
    resources.push_back(std::move(icon));
    group.Bytes(e, 12);  // width, height, colours, reserved, planes, bit count, size
    group.U16(static_cast<std::uint16_t>(i + 1));
  }
  Resource g;
  g.type = ResourceKey::Number(kRtGroupIcon);
  g.name = ResourceKey::Number(groupId);
  g.language = kNeutralLanguage;
  g.data = std::move(group.Contents());
  resources.push_back(std::move(g));
  return resources;
}

std::vector<std::uint8_t> IconFileFromResources(const std::vector<Resource>& resources, std::uint16_t groupId) {
  const Resource* group = FindResource(resources, kRtGroupIcon, groupId);
  if (group == nullptr || group->data.size() < 6) return {};
  std::uint16_t count = ReadU16(group->data.data() + 4);
  if (group->data.size() < 6 + 14u * count) return {};
  ByteWriter w;
  w.U16(0);
  w.U16(1);
  w.U16(count);
  std::uint64_t offset = 6 + 16u * count;
  std::vector<const Resource*> images;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* e = group->data.data() + 6 + 14 * i;
    const Resource* image = FindResource(resources, kRtIcon, ReadU16(e + 12));
    // A crafted group could list one image thousands of times and so make a
    // file far larger than the launcher: each image may be listed once.
    if (image == nullptr || std::find(images.begin(), images.end(), image) != images.end() ||
        offset + image->data.size() > 0x7FFFFFFF) {
      return {};
    }
    w.Bytes(e, 8);
    w.U32(static_cast<std::uint32_t>(image->data.size()));
    w.U32(static_cast<std::uint32_t>(offset));
    offset += image->data.size();
    images.push_back(image);
  }
  for (const Resource* image : images) w.Bytes(image->data.data(), image->data.size());
  return std::move(w.Contents());
}
