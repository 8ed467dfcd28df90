#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// One level of a resource path: a number, or a name (kept as UTF-16). A name
// is shared, not copied, by every resource below its directory entry, so
// that what a launcher's resources cost stays in proportion to its size.
struct ResourceKey {
  std::uint16_t id = 0;
  std::shared_ptr<const std::u16string> text;  // non-empty: a named entry

  static ResourceKey Number(std::uint16_t value) { return ResourceKey{value, nullptr}; }
  static ResourceKey Name(std::u16string name) {
    return ResourceKey{0, std::make_shared<const std::u16string>(std::move(name))};
  }
  bool IsName() const { return text && !text->empty(); }
  // The name; empty for a number.
  const std::u16string& NameText() const;
  bool operator==(const ResourceKey& other) const {
    if (IsName() != other.IsName()) return false;
    if (!IsName()) return id == other.id;
    return text == other.text || *text == *other.text;
  }
};

// The order Windows' binary search expects within one directory: named
// entries first, compared without case, then numbers ascending.
bool operator<(const ResourceKey& a, const ResourceKey& b);

// A whole input file whose contents join a resource only while the output
// is written, through a fixed buffer: archives can be larger than memory
// should hold.
struct StreamedFile {
  std::filesystem::path path;
  std::uint64_t size = 0;  // measured when configured; a different size when copied is an error
};

struct Resource {
  ResourceKey type;
  ResourceKey name;
  std::uint16_t language = 0;
  std::uint32_t codePage = 0;
  std::vector<std::uint8_t> data;
  // The data continues with each file's contents followed by its `after` bytes.
  struct Streamed {
    StreamedFile file;
    std::vector<std::uint8_t> after;
  };
  std::vector<Streamed> streamed;

  std::uint64_t Size() const {
    std::uint64_t size = data.size();
    for (const Streamed& s : streamed) size += s.file.size + s.after.size();
    return size;
  }
};

// Standard resource types used here.
enum ResourceType : std::uint16_t {
  kRtIcon = 3,
  kRtBitmap = 2,
  kRtDialog = 5,
  kRtString = 6,
  kRtRcData = 10,
  kRtMessageTable = 11,
  kRtGroupIcon = 14,
  kRtVersion = 16,
  kRtManifest = 24,
};

// Language of every resource the builder writes: neutral, as in the
// launcher's own resource scripts.
inline constexpr std::uint16_t kNeutralLanguage = 0;

// Sorts by type, name, language, as the directory is laid out.
void SortResources(std::vector<Resource>& resources);

// Finds one resource by type and numeric name (first language), or null.
const Resource* FindResource(const std::vector<Resource>& resources, std::uint16_t type, std::uint16_t name);
