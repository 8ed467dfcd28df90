/*
 * Checks that a byte buffer is a plain PE32 or PE32+ executable, reads its resource tree into a
 * sorted flat list, and builds a copy whose resources live in a new section at the end of the
 * image. PeImage validates headers and sections once in its constructor; ReadResources walks the
 * resource directory through DirectoryReader. ConfiguredImage takes a PeImage and a resource list,
 * lays out the new section with LayOutDirectory, rewrites the copied headers, and records the
 * output file as an ordered list of pieces: pointers into the input's bytes, into its own buffers,
 * or files streamed at write time. WriteTo or ToBytes then concatenates the pieces, feeding each
 * one to PeChecksum, and patches the checksum field last; SetConsole can change the subsystem
 * before that.
 */
#include "tools/builder/pe_image.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "tools/builder/binary.h"
#include "tools/builder/build_error.h"
#include "tools/builder/file_io.h"

namespace {

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::uint32_t kSectionHeaderSize = 40;
// Offsets and addresses are 32-bit fields; keeping every file size and
// address below 2 GB leaves room to add them without overflow.
constexpr std::uint64_t kLargestImage = 0x7FFFFFFF;
constexpr std::uint32_t kScnInitializedData = 0x00000040;
constexpr std::uint32_t kScnMemRead = 0x40000000;
constexpr int kResourceDirectory = 2;
constexpr int kCertificateDirectory = 4;
constexpr int kDebugDirectory = 6;

// Offsets inside the optional header that differ between PE32 and PE32+.
constexpr std::uint32_t kSizeOfInitializedData = 8;
constexpr std::uint32_t kSectionAlignment = 32;
constexpr std::uint32_t kFileAlignment = 36;
constexpr std::uint32_t kSizeOfImage = 56;
constexpr std::uint32_t kSizeOfHeaders = 60;
constexpr std::uint32_t kCheckSum = 64;
constexpr std::uint32_t kSubsystem = 68;  // the same in both
constexpr std::uint16_t kSubsystemWindowsGui = 2;
constexpr std::uint16_t kSubsystemWindowsConsole = 3;
std::uint32_t DataDirectoryCountOffset(bool is64) { return is64 ? 108 : 92; }

bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// The subsystem field sits at the same offset in both header forms, so no PE32+ adjustment is
// needed; a GUI or any other subsystem reads as false.
bool PeImage::IsConsole() const { return ReadU16(bytes_.data() + optionalOffset_ + kSubsystem) == kSubsystemWindowsConsole; }

// Never returns: every validation failure leaves through a BuildError that names the file.
void PeImage::Fail(const std::string& problem) const { throw BuildError(fileName_ + ": " + problem); }

PeImage::PeImage(std::vector<std::uint8_t> bytes, std::string fileName)
    : bytes_(std::move(bytes)), fileName_(std::move(fileName)) {
  const std::size_t size = bytes_.size();
  const std::uint8_t* b = bytes_.data();
  // At least 64 bytes guarantees that the 32-bit PE header pointer at 0x3C can be read.
  if (size < 64 || b[0] != 'M' || b[1] != 'Z') Fail("not a Windows executable (no MZ header)");
  // With the file below 2 GB, every later sum of two 32-bit offsets or sizes fits in 32 bits.
  if (size > kLargestImage) Fail("is too large for a launcher");
  peOffset_ = ReadU32(b + 0x3C);
  // The 4-byte signature and the 20-byte file header, 24 bytes in all, must lie inside the file.
  if (peOffset_ > size - 24 || size < 24 || std::memcmp(b + peOffset_, "PE\0\0", 4) != 0) {
    Fail("not a PE image (no PE signature)");
  }
  const std::uint8_t* fileHeader = b + peOffset_ + 4;
  std::uint16_t machine = ReadU16(fileHeader);
  std::uint16_t sectionCount = ReadU16(fileHeader + 2);
  std::uint32_t symbolTable = ReadU32(fileHeader + 8);
  std::uint16_t optionalSize = ReadU16(fileHeader + 16);
  std::uint16_t characteristics = ReadU16(fileHeader + 18);
  if (machine != kMachineI386 && machine != kMachineAmd64) Fail("not an i686 or x86-64 image");
  // Bit 0x0002 marks an executable image and bit 0x2000 a DLL, so only a linked, non-DLL image
  // passes.
  if ((characteristics & 0x0002) == 0 || (characteristics & 0x2000) != 0) Fail("not an executable (a DLL or an object)");
  if (symbolTable != 0) Fail("carries a COFF symbol table; use a stripped launcher");
  optionalOffset_ = peOffset_ + 24;
  // 96 bytes cover the PE32 fields up to and including the data-directory count; PE32+ needs more,
  // and the check after the magic catches that.
  if (optionalSize < 96 || optionalOffset_ + optionalSize > size) Fail("truncated optional header");
  std::uint16_t magic = ReadU16(b + optionalOffset_);
  if (magic == kMagicPe32Plus) {
    is64_ = true;
  } else if (magic != kMagicPe32) {
    Fail("unknown optional header magic");
  }
  if (is64_ != (machine == kMachineAmd64)) Fail("optional header does not match the machine type");
  std::uint32_t countOffset = DataDirectoryCountOffset(is64_);
  if (countOffset + 4 > optionalSize) Fail("truncated optional header");
  dataDirectoryCount_ = ReadU32(b + optionalOffset_ + countOffset);
  // At most 16 directories, each 8 bytes (address and size), and all of them inside the optional
  // header.
  if (dataDirectoryCount_ > 16 || countOffset + 4 + 8 * dataDirectoryCount_ > optionalSize) {
    Fail("bad number of data directories");
  }
  // Index 2 must exist, so DataDirectoryOffset(kResourceDirectory) is never 0 in ReadResources or
  // ConfiguredImage.
  if (dataDirectoryCount_ <= kResourceDirectory) Fail("has no resource data directory");
  sectionAlignment_ = ReadU32(b + optionalOffset_ + kSectionAlignment);
  fileAlignment_ = ReadU32(b + optionalOffset_ + kFileAlignment);
  sizeOfHeaders_ = ReadU32(b + optionalOffset_ + kSizeOfHeaders);
  // Later code rounds with AlignUp to these values, so they must be powers of two; the file
  // alignment must be 512 to 64K, and the section alignment at least the file alignment.
  if (!IsPowerOfTwo(fileAlignment_) || fileAlignment_ < 512 || fileAlignment_ > 65536 ||
      !IsPowerOfTwo(sectionAlignment_) || sectionAlignment_ < fileAlignment_) {
    Fail("bad section or file alignment");
  }
  sectionTableOffset_ = optionalOffset_ + optionalSize;
  // The whole section table must end inside SizeOfHeaders, and the headers inside the file; a
  // table of up to 96 entries is accepted.
  if (sectionCount == 0 || sectionCount > 96 ||
      sectionTableOffset_ + std::uint64_t{kSectionHeaderSize} * sectionCount > sizeOfHeaders_ || sizeOfHeaders_ > size) {
    Fail("bad section table");
  }
  std::uint32_t previousEnd = 0;
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::uint8_t* h = b + sectionTableOffset_ + i * kSectionHeaderSize;
    PeSection s;
    std::memcpy(s.name, h, 8);
    s.virtualSize = ReadU32(h + 8);
    s.virtualAddress = ReadU32(h + 12);
    s.rawSize = ReadU32(h + 16);
    s.rawPointer = ReadU32(h + 20);
    s.characteristics = ReadU32(h + 36);
    // A section with file data must start after the headers and end inside the file; sections with
    // no raw data are not checked here.
    if (s.rawSize != 0 && (s.rawPointer < sizeOfHeaders_ || std::uint64_t{s.rawPointer} + s.rawSize > size)) {
      Fail("a section's data lies outside the file");
    }
    // A section's extent is the larger of its virtual and raw sizes. For example, a section at
    // 0x1000 with virtualSize 0x800 and rawSize 0x1000 ends at 0x2000, and the next section may
    // not start below that.
    if (s.virtualAddress < previousEnd) Fail("sections overlap or are out of order");
    if (std::uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize) > kLargestImage) {
      Fail("a section lies beyond 2 GB of address space");
    }
    previousEnd = s.virtualAddress + std::max(s.virtualSize, s.rawSize);
    // rawEnd_ becomes the furthest file byte that any section's data reaches.
    if (s.rawSize != 0) rawEnd_ = std::max(rawEnd_, s.rawPointer + s.rawSize);
    sections_.push_back(s);
  }
  // The output moves sections' data; data shared by two sections cannot be moved.
  std::vector<PeSection> byFileOrder;
  for (const PeSection& s : sections_) {
    if (s.rawSize != 0) byFileOrder.push_back(s);
  }
  std::sort(byFileOrder.begin(), byFileOrder.end(),
            [](const PeSection& a, const PeSection& b) { return a.rawPointer < b.rawPointer; });
  for (std::size_t i = 1; i < byFileOrder.size(); ++i) {
    // After sorting by file position, each range must start at or after the end of the one before
    // it. For example, [0x400,0x600) followed by a range starting at 0x500 fails.
    if (byFileOrder[i].rawPointer < byFileOrder[i - 1].rawPointer + byFileOrder[i - 1].rawSize) {
      Fail("sections share data in the file");
    }
  }
  // With no section data at all, the file's content ends with the headers.
  if (rawEnd_ == 0) rawEnd_ = sizeOfHeaders_;
  // Only a signature may follow the sections; the output drops it, since
  // the resources it signed change.
  if (rawEnd_ < size) {
    // Unlike other directories, the certificate entry holds a file offset, not an RVA; the bytes
    // after the last section must be exactly that table, running from rawEnd_ or later up to the
    // end of the file.
    std::uint32_t certificate = DataDirectoryOffset(kCertificateDirectory);
    std::uint32_t certOffset = certificate ? ReadU32(b + certificate) : 0;
    std::uint32_t certSize = certificate ? ReadU32(b + certificate + 4) : 0;
    if (certSize == 0 || certOffset < rawEnd_ || std::uint64_t{certOffset} + certSize != size) {
      Fail("has data after its last section");
    }
  }
}

// Gives the header offset of a directory's 8-byte entry (RVA, then size), or 0 when the image has
// fewer directories. For PE32+, the resource entry is at optionalOffset_ + 108 + 4 + 16.
std::uint32_t PeImage::DataDirectoryOffset(int index) const {
  if (static_cast<std::uint32_t>(index) >= dataDirectoryCount_) return 0;
  return optionalOffset_ + DataDirectoryCountOffset(is64_) + 4 + 8 * index;
}

// Maps an RVA range to a file offset only when the whole range lies in one section's raw data.
// Bytes that exist only in the zero-filled virtual tail cannot be read, so they fail.
std::size_t PeImage::OffsetOfRva(std::uint32_t rva, std::uint32_t size, const char* what) const {
  for (const PeSection& s : sections_) {
    if (rva >= s.virtualAddress && std::uint64_t{rva} + size <= std::uint64_t{s.virtualAddress} + s.rawSize) {
      return s.rawPointer + (rva - s.virtualAddress);
    }
  }
  Fail(std::string("malformed resource directory (") + what + " outside the file)");
}

namespace {

// Walks the three directory levels (type, name, language) from the root and appends one Resource
// per data entry. Offsets inside the directory are relative to base; data RVAs go through
// dataOffset. It holds a reference to the image's bytes, so it must not outlive the image.
struct DirectoryReader {
  using DataOffset = std::function<std::size_t(std::uint32_t rva, std::uint32_t size)>;
  DirectoryReader(const PeImage& image, std::size_t base, std::size_t limit, DataOffset dataOffset,
                  std::vector<Resource>* out)
      : image(image), bytes(image.Bytes()), base(base), limit(limit), dataOffset(std::move(dataOffset)), out(out) {}

  const PeImage& image;
  const std::vector<std::uint8_t>& bytes;
  std::size_t base;   // file offset of the root directory
  std::size_t limit;  // end of the raw data of the section that holds it
  DataOffset dataOffset;  // file offset of resource data, throwing when it is outside the file
  std::vector<Resource>* out;
  // A crafted directory could reach one table from many entries and so
  // describe billions of resources in a few bytes: every table and data
  // entry may be reached once, resources may not share data, and the names
  // read may not add up to more than the section. A name is read once
  // however many entries use it, and shared by the resources below them.
  std::set<std::uint32_t> reached;
  std::map<std::uint32_t, std::shared_ptr<const std::u16string>> names;
  // Initialised from base and limit, which are declared earlier, so they already hold their values
  // here.
  std::uint64_t nameBytesLeft = limit - base;
  // The data sizes together may not exceed the file size; ReadResources also checks that the
  // ranges do not overlap.
  std::uint64_t dataLeft = bytes.size();
  std::vector<std::pair<std::size_t, std::size_t>> dataRanges;  // file offset, size

  [[noreturn]] void Bad(const char* problem) const {
    throw BuildError(image.FileName() + ": malformed resource directory (" + problem + ")");
  }
  // Bounds a read of `size` bytes at a root-relative offset by the end of the section's raw data;
  // the 64-bit sum cannot wrap.
  const std::uint8_t* At(std::uint32_t offset, std::uint32_t size) const {
    if (base + std::uint64_t{offset} + size > limit) Bad("offset outside the section");
    return bytes.data() + base + offset;
  }
  // With the high bit clear, the field is a numeric ID and must fit in 16 bits. With it set, the
  // low 31 bits give the offset of a name: a 16-bit count of UTF-16 code units followed by the
  // units themselves.
  ResourceKey Key(std::uint32_t field) {
    if ((field & 0x80000000u) == 0) {
      if (field > 0xFFFF) Bad("identifier out of range");
      return ResourceKey::Number(static_cast<std::uint16_t>(field));
    }
    std::uint32_t offset = field & 0x7FFFFFFFu;
    auto known = names.find(offset);
    // A name that has already been read is shared from the cache and is not charged to
    // nameBytesLeft again.
    if (known != names.end()) return ResourceKey{0, known->second};
    std::uint16_t length = ReadU16(At(offset, 2));
    if (length == 0) Bad("empty name");
    const std::uint8_t* p = At(offset + 2, 2u * length);
    // The bounds check above has already passed; this charges 2 + 2×length bytes to the budget of
    // distinct names.
    if (2u + 2u * length > nameBytesLeft) Bad("names overlap");
    nameBytesLeft -= 2u + 2u * length;
    std::u16string name(length, u'\0');
    for (std::uint16_t i = 0; i < length; ++i) name[i] = static_cast<char16_t>(ReadU16(p + 2 * i));
    ResourceKey key = ResourceKey::Name(std::move(name));
    names.emplace(offset, key.text);
    return key;
  }
  void Reach(std::uint32_t offset) {
    // Tables and data entries share one set of root-relative offsets, so any second visit of
    // either kind is rejected. This also stops cycles in the recursion.
    if (!reached.insert(offset).second) Bad("a table or entry is reached twice");
  }
  // `path` carries the type and name that the outer levels set; each entry overwrites its own
  // level's field before recursing or emitting a resource.
  void Directory(std::uint32_t offset, int level, Resource& path) {
    Reach(offset);
    const std::uint8_t* header = At(offset, 16);
    // A table's entries are its named entries followed by its numbered ones; the two 16-bit counts
    // are added together.
    std::uint32_t count = std::uint32_t{ReadU16(header + 12)} + ReadU16(header + 14);
    const std::uint8_t* entries = At(offset + 16, 8 * count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t nameField = ReadU32(entries + 8 * i);
      std::uint32_t target = ReadU32(entries + 8 * i + 4);
      ResourceKey key = Key(nameField);
      bool isDirectory = (target & 0x80000000u) != 0;
      // Levels 0 and 1 must point to subtables and level 2 to data entries. This keeps the
      // recursion at most three deep.
      if (isDirectory != (level < 2)) Bad("unexpected depth");
      if (level == 0) {
        path.type = key;
      } else if (level == 1) {
        path.name = key;
      } else {
        if (key.IsName()) Bad("named language");
        path.language = key.id;
      }
      if (isDirectory) {
        Directory(target & 0x7FFFFFFFu, level + 1, path);
        continue;
      }
      Reach(target);
      const std::uint8_t* entry = At(target, 16);
      std::uint32_t dataRva = ReadU32(entry);
      std::uint32_t dataSize = ReadU32(entry + 4);
      // The copy takes the type, name and language that are current in `path`.
      Resource r = path;
      r.codePage = ReadU32(entry + 8);
      // dataOffset throws when the data is not fully inside a section's raw bytes, so the copy
      // below stays inside the buffer.
      std::size_t at = dataOffset(dataRva, dataSize);
      if (dataSize > dataLeft) Bad("resources share data");
      dataLeft -= dataSize;
      if (dataSize != 0) dataRanges.emplace_back(at, dataSize);
      r.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + dataSize));
      out->push_back(std::move(r));
    }
  }
};

}  // namespace

std::vector<Resource> PeImage::ReadResources() const {
  std::vector<Resource> resources;
  std::uint32_t entry = DataDirectoryOffset(kResourceDirectory);
  std::uint32_t rva = ReadU32(bytes_.data() + entry);
  std::uint32_t size = ReadU32(bytes_.data() + entry + 4);
  // No resource directory yields an empty list, not an error.
  if (rva == 0 || size == 0) return resources;
  std::size_t base = OffsetOfRva(rva, 16, "root");
  std::size_t limit = 0;
  for (const PeSection& s : sections_) {
    // The limit is the raw end of the section that holds the root, so every table, entry and name
    // must lie inside that section.
    if (rva >= s.virtualAddress && rva < s.virtualAddress + s.rawSize) limit = s.rawPointer + s.rawSize;
  }
  DirectoryReader reader(*this, base, limit,
                         [this](std::uint32_t r, std::uint32_t s) { return OffsetOfRva(r, s, "data"); }, &resources);
  Resource path;
  reader.Directory(0, 0, path);
  // Sorting by file offset lets adjacent comparison find every overlap, for example (0x100,0x40)
  // followed by (0x120,…).
  std::sort(reader.dataRanges.begin(), reader.dataRanges.end());
  for (std::size_t i = 1; i < reader.dataRanges.size(); ++i) {
    if (reader.dataRanges[i].first < reader.dataRanges[i - 1].first + reader.dataRanges[i - 1].second) {
      reader.Bad("resources share data");
    }
  }
  SortResources(resources);
  // Adjacent comparison finds duplicates only as long as SortResources puts resources with equal
  // type, name and language next to each other.
  for (std::size_t i = 1; i < resources.size(); ++i) {
    const Resource& a = resources[i - 1];
    const Resource& b = resources[i];
    if (a.type == b.type && a.name == b.name && a.language == b.language) {
      reader.Bad("two resources of the same type, name and language");
    }
  }
  return resources;
}

namespace {

// Lays out the resource directory for a section at `sectionRva`: the
// directory tables level by level, the data entries, the names, then the
// data, each piece of data starting on an 8-byte boundary. Returns the
// directory part; `dataOffsets` gets each resource's offset in the section.
std::vector<std::uint8_t> LayOutDirectory(const std::vector<Resource>& resources, std::uint32_t sectionRva,
                                          std::vector<std::uint32_t>& dataOffsets, std::uint32_t& totalSize,
                                          const std::string& fileName) {
  // The grouping below relies on `resources` being sorted, so that equal types and names are
  // consecutive; ConfiguredImage sorts them before calling.
  struct Name {
    ResourceKey key;
    std::vector<std::size_t> resources;  // indices, one per language
  };
  struct Type {
    ResourceKey key;
    std::vector<Name> names;
  };
  std::vector<Type> types;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    if (types.empty() || !(types.back().key == r.type)) types.push_back(Type{r.type, {}});
    auto& names = types.back().names;
    if (names.empty() || !(names.back().key == r.name)) names.push_back(Name{r.name, {}});
    names.back().resources.push_back(i);
  }

  // A directory table counts its named and its numbered entries in 16 bits
  // each: more would be written cut, as a directory Windows reads wrong.
  auto checkCounts = [&fileName](const auto& items, auto keyOf, const char* what) {
    std::size_t named = 0;
    for (const auto& item : items) named += keyOf(item).IsName() ? 1 : 0;
    if (named > 0xFFFF || items.size() - named > 0xFFFF) {
      throw BuildError(fileName + ": too many resources: more than 65535 " + (named > 0xFFFF ? "named " : "numbered ") +
                       what + " in one resource directory");
    }
  };
  checkCounts(types, [](const Type& t) -> const ResourceKey& { return t.key; }, "types");
  for (const Type& t : types) {
    checkCounts(t.names, [](const Name& n) -> const ResourceKey& { return n.key; }, "names of one type");
    for (const Name& n : t.names) {
      if (n.resources.size() > 0xFFFF) {
        throw BuildError(fileName + ": too many resources: more than 65535 languages of one resource in one resource directory");
      }
    }
  }

  // Offsets of every part, in layout order.
  std::uint32_t offset = 16 + 8 * static_cast<std::uint32_t>(types.size());
  std::vector<std::uint32_t> typeTable, nameTable;
  for (const Type& t : types) {
    typeTable.push_back(offset);
    offset += 16 + 8 * static_cast<std::uint32_t>(t.names.size());
  }
  for (const Type& t : types) {
    for (const Name& n : t.names) {
      nameTable.push_back(offset);
      offset += 16 + 8 * static_cast<std::uint32_t>(n.resources.size());
    }
  }
  std::uint32_t dataEntries = offset;
  offset += 16 * static_cast<std::uint32_t>(resources.size());
  ByteWriter strings;
  std::vector<std::uint32_t> typeNameAt(types.size()), nameNameAt(nameTable.size());
  {
    // k numbers the name tables across all types, in the same order used when filling nameTable.
    std::size_t k = 0;
    for (std::size_t t = 0; t < types.size(); ++t) {
      if (types[t].key.IsName()) {
        typeNameAt[t] = offset + static_cast<std::uint32_t>(strings.Size());
        strings.U16(static_cast<std::uint16_t>(types[t].key.NameText().size()));
        strings.Utf16(types[t].key.NameText());
      }
      for (const Name& n : types[t].names) {
        if (n.key.IsName()) {
          nameNameAt[k] = offset + static_cast<std::uint32_t>(strings.Size());
          strings.U16(static_cast<std::uint16_t>(n.key.NameText().size()));
          strings.Utf16(n.key.NameText());
        }
        ++k;
      }
    }
  }
  offset += static_cast<std::uint32_t>(strings.Size());
  offset = AlignUp(offset, 8);
  dataOffsets.clear();
  for (const Resource& r : resources) {
    dataOffsets.push_back(offset);
    // Keeps offset plus size, rounded up to 8, within 0x7FFFFFF8, so the 32-bit offset cannot
    // wrap.
    if (r.Size() > 0x7FFFFFF0u - offset) throw BuildError("the resources are too large for one executable");
    offset = AlignUp(offset + static_cast<std::uint32_t>(r.Size()), 8);
  }
  totalSize = offset;

  ByteWriter w;
  // Writes a 16-byte table header: characteristics, time stamp, two zero version fields, then the
  // named and numbered entry counts.
  auto table = [&w](std::size_t named, std::size_t numbered) {
    w.U32(0);  // characteristics
    w.U32(0);  // time stamp: zero keeps the output reproducible
    w.U16(0);
    w.U16(0);
    w.U16(static_cast<std::uint16_t>(named));
    w.U16(static_cast<std::uint16_t>(numbered));
  };
  auto countNamed = [](const auto& items, auto keyOf) {
    std::size_t n = 0;
    for (const auto& item : items) n += keyOf(item).IsName() ? 1 : 0;
    return n;
  };
  table(countNamed(types, [](const Type& t) -> const ResourceKey& { return t.key; }),
        types.size() - countNamed(types, [](const Type& t) -> const ResourceKey& { return t.key; }));
  for (std::size_t t = 0; t < types.size(); ++t) {
    // A name's entry sets the high bit on its string offset, and every entry at these two levels
    // sets it on the target to mark a subtable.
    w.U32(types[t].key.IsName() ? (0x80000000u | typeNameAt[t]) : types[t].key.id);
    w.U32(0x80000000u | typeTable[t]);
  }
  std::size_t k = 0;
  for (const Type& t : types) {
    std::size_t named = countNamed(t.names, [](const Name& n) -> const ResourceKey& { return n.key; });
    table(named, t.names.size() - named);
    for (const Name& n : t.names) {
      w.U32(n.key.IsName() ? (0x80000000u | nameNameAt[k]) : n.key.id);
      w.U32(0x80000000u | nameTable[k]);
      ++k;
    }
  }
  for (const Type& t : types) {
    for (const Name& n : t.names) {
      table(0, n.resources.size());
      for (std::size_t index : n.resources) {
        // Language entries point at data entries, so their target has the high bit clear; resource
        // i's data entry is at dataEntries + 16×i.
        w.U32(resources[index].language);
        w.U32(dataEntries + 16 * static_cast<std::uint32_t>(index));
      }
    }
  }
  for (std::size_t i = 0; i < resources.size(); ++i) {
    // A data entry holds the data's RVA (section RVA plus offset in the section), its size, its
    // code page, and a reserved zero.
    w.U32(sectionRva + dataOffsets[i]);
    w.U32(static_cast<std::uint32_t>(resources[i].Size()));
    w.U32(resources[i].codePage);
    w.U32(0);
  }
  w.Bytes(strings.Contents().data(), strings.Size());
  w.AlignTo(8);
  return std::move(w.Contents());
}

}  // namespace

// The pieces recorded here point into input's bytes as well as into this object's buffers, so the
// input PeImage must stay alive and unchanged until WriteTo or ToBytes has run.
ConfiguredImage::ConfiguredImage(const PeImage& input, std::vector<Resource> resources)
    : resources_(std::move(resources)) {
  SortResources(resources_);
  const auto& in = input.bytes_;
  headers_.assign(in.begin(), in.begin() + input.sizeOfHeaders_);
  std::uint8_t* optional = headers_.data() + input.optionalOffset_;
  std::vector<PeSection> sections = input.sections_;

  // The old resource section: dropped when it is last (the new one takes its
  // place), otherwise kept as address space only, its file bytes removed and
  // the sections after it moved down.
  std::uint32_t entry = input.DataDirectoryOffset(kResourceDirectory);
  std::uint32_t oldRva = ReadU32(in.data() + entry);
  std::int64_t initializedDelta = 0;
  if (oldRva != 0 && ReadU32(in.data() + entry + 4) != 0) {
    for (std::size_t i = 0; i < sections.size(); ++i) {
      PeSection& s = sections[i];
      // The section that holds the old directory is matched by its full virtual extent, the larger
      // of its virtual and raw sizes.
      if (oldRva < s.virtualAddress || oldRva >= s.virtualAddress + std::max(s.virtualSize, s.rawSize)) continue;
      if (s.characteristics & kScnInitializedData) initializedDelta -= s.rawSize;
      // When it is the last section, popping it frees its address range, and the new section is
      // placed there by the virtualEnd computation below.
      if (i + 1 == sections.size()) {
        sections.pop_back();
        break;
      }
      std::uint32_t removedPointer = s.rawPointer, removed = s.rawSize;
      // Debug directory entries record file offsets of their data, which moving later sections
      // down would leave pointing at the wrong bytes.
      if (removed != 0 && input.DataDirectoryOffset(kDebugDirectory) != 0 &&
          ReadU32(in.data() + input.DataDirectoryOffset(kDebugDirectory) + 4) != 0) {
        throw BuildError(input.fileName_ + ": has a debug directory; use a stripped launcher");
      }
      s.virtualSize = std::max(s.virtualSize, s.rawSize);
      s.rawSize = 0;
      s.rawPointer = 0;
      std::memcpy(s.name, ".oldrsrc", 8);
      for (PeSection& later : sections) {
        // Data shared between sections was rejected earlier, so every section with a higher raw
        // pointer lies wholly after the removed bytes and can move down by their size.
        if (later.rawSize != 0 && later.rawPointer > removedPointer) later.rawPointer -= removed;
      }
      break;
    }
  }

  PeSection added;
  std::memcpy(added.name, ".rsrc\0\0\0", 8);
  added.characteristics = kScnInitializedData | kScnMemRead;
  // The new section starts after every remaining section, rounded up to the section alignment in
  // memory and to the file alignment in the file.
  std::uint32_t virtualEnd = input.sizeOfHeaders_, rawEnd = input.sizeOfHeaders_;
  for (const PeSection& s : sections) {
    virtualEnd = std::max(virtualEnd, s.virtualAddress + std::max(s.virtualSize, s.rawSize));
    if (s.rawSize != 0) rawEnd = std::max(rawEnd, s.rawPointer + s.rawSize);
  }
  added.virtualAddress = AlignUp(virtualEnd, input.sectionAlignment_);
  added.rawPointer = AlignUp(rawEnd, input.fileAlignment_);
  std::vector<std::uint32_t> dataOffsets;
  std::uint32_t contentSize = 0;
  directory_ = LayOutDirectory(resources_, added.virtualAddress, dataOffsets, contentSize, input.fileName_);
  added.virtualSize = contentSize;
  // The file size is padded to the file alignment; the virtual size stays exact.
  added.rawSize = AlignUp(contentSize, input.fileAlignment_);
  initializedDelta += added.rawSize;
  sections.push_back(added);

  // The headers are not grown, so the table with the extra entry must still end inside
  // SizeOfHeaders.
  if (input.sectionTableOffset_ + kSectionHeaderSize * sections.size() > input.sizeOfHeaders_) {
    throw BuildError(input.fileName_ + ": no room in the headers for another section");
  }
  // The new section is last in address space, so SizeOfImage is its RVA plus its content rounded
  // up to the section alignment.
  std::uint64_t imageSize = std::uint64_t{added.virtualAddress} + AlignUp(contentSize, input.sectionAlignment_);
  if (imageSize > 0x7FFFFFFFu) throw BuildError("the resources are too large for one executable");

  // NumberOfSections follows the 4-byte signature and the 2-byte machine field.
  WriteU16(headers_.data() + input.peOffset_ + 6, static_cast<std::uint16_t>(sections.size()));
  // Clears the old table and the padding after it, so that no stale entry remains when the count
  // shrinks.
  std::memset(headers_.data() + input.sectionTableOffset_, 0, input.sizeOfHeaders_ - input.sectionTableOffset_);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    std::uint8_t* h = headers_.data() + input.sectionTableOffset_ + i * kSectionHeaderSize;
    const PeSection& s = sections[i];
    std::memcpy(h, s.name, 8);
    WriteU32(h + 8, s.virtualSize);
    WriteU32(h + 12, s.virtualAddress);
    WriteU32(h + 16, s.rawSize);
    WriteU32(h + 20, s.rawPointer);
    // Relocation and line-number fields stay zero, as in any linked image.
    WriteU32(h + 36, s.characteristics);
  }
  std::uint32_t initialized = ReadU32(optional + kSizeOfInitializedData);
  // The delta may be negative; the 32-bit cast gives the result modulo 2^32.
  WriteU32(optional + kSizeOfInitializedData, static_cast<std::uint32_t>(initialized + initializedDelta));
  WriteU32(optional + kSizeOfImage, static_cast<std::uint32_t>(imageSize));
  // Zeroed here; WriteTo and ToBytes put the real sum at this offset once every byte has been
  // seen.
  WriteU32(optional + kCheckSum, 0);
  std::uint8_t* directory = headers_.data() + input.DataDirectoryOffset(kResourceDirectory);
  WriteU32(directory, added.virtualAddress);
  WriteU32(directory + 4, contentSize);
  // The signature bytes are not copied into the output, so the entry that pointed at them is
  // cleared.
  if (std::uint32_t certificate = input.DataDirectoryOffset(kCertificateDirectory)) {
    WriteU32(headers_.data() + certificate, 0);
    WriteU32(headers_.data() + certificate + 4, 0);
  }

  // The file: headers, the kept sections' data in file order, the new section.
  zeros_.assign(std::max<std::size_t>(input.fileAlignment_, 8), 0);
  Add(headers_.data(), headers_.size());
  std::vector<std::size_t> order;
  // The last entry is the new section and is written separately. The other indices still match
  // input.sections_, since a section is removed only from the end.
  for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
    if (sections[i].rawSize != 0) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return sections[a].rawPointer < sections[b].rawPointer; });
  for (std::size_t i : order) {
    const PeSection& s = sections[i];
    const PeSection& original = input.sections_[i];
    // Pads up to the section's new (possibly moved-down) file position, then copies its bytes from
    // their old position in the input.
    AddZeros(s.rawPointer - size_);
    Add(in.data() + original.rawPointer, original.rawSize);
  }
  AddZeros(added.rawPointer - size_);
  Add(directory_.data(), directory_.size());
  for (std::size_t i = 0; i < resources_.size(); ++i) {
    const Resource& r = resources_[i];
    // Each resource starts at its 8-byte-aligned offset from LayOutDirectory. That padding lines
    // up only if r.Size() counts the inline data, every streamed file and the bytes after each.
    AddZeros(added.rawPointer + dataOffsets[i] - size_);
    Add(r.data.data(), r.data.size());
    for (const Resource::Streamed& s : r.streamed) {
      // A streamed file is recorded by reference and read only at write time; size_ still advances
      // so that later padding is computed correctly.
      if (s.file.size != 0) pieces_.push_back(Piece{nullptr, 0, &s.file});
      size_ += s.file.size;
      Add(s.after.data(), s.after.size());
    }
  }
  // Pads the section to its file-aligned raw size, which is also the end of the output.
  AddZeros(added.rawPointer + added.rawSize - size_);
  checksumOffset_ = input.optionalOffset_ + kCheckSum;
  subsystemOffset_ = input.optionalOffset_ + kSubsystem;
}

void ConfiguredImage::SetConsole(bool console) {
  WriteU16(headers_.data() + subsystemOffset_, console ? kSubsystemWindowsConsole : kSubsystemWindowsGui);
}

// Empty pieces are skipped, so every recorded piece with data has a nonzero size.
void ConfiguredImage::Add(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  pieces_.push_back(Piece{data, size, nullptr});
  size_ += size;
}

void ConfiguredImage::AddZeros(std::uint64_t size) {
  while (size > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, zeros_.size()));
    Add(zeros_.data(), n);
    size -= n;
  }
}

// Pieces are written in order; streamed files go through file.Append, whose callback feeds the
// same checksum, and the sum is written over the checksum field at the end.
void ConfiguredImage::WriteTo(AtomicOutputFile& file) const {
  // The headers are written with a zero checksum field, as the sum requires.
  PeChecksum checksum(checksumOffset_);
  auto add = [&checksum](const std::uint8_t* data, std::size_t size) { checksum.Add(data, size); };
  for (const Piece& piece : pieces_) {
    if (piece.file != nullptr) {
      file.Append(piece.file->path, piece.file->size, add);
    } else {
      checksum.Add(piece.data, piece.size);
      file.Write(piece.data, piece.size);
    }
  }
  std::uint8_t field[4];
  WriteU32(field, checksum.Value());
  file.Overwrite(checksumOffset_, field, sizeof field);
  file.Close();
}

// Produces the whole image in memory, with the same checksum as WriteTo; an image with streamed
// files has no in-memory form and throws.
std::vector<std::uint8_t> ConfiguredImage::ToBytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(size_));
  PeChecksum checksum(checksumOffset_);
  for (const Piece& piece : pieces_) {
    if (piece.file != nullptr) throw BuildError("a streamed file cannot be held in memory");
    checksum.Add(piece.data, piece.size);
    out.insert(out.end(), piece.data, piece.data + piece.size);
  }
  WriteU32(out.data() + checksumOffset_, checksum.Value());
  return out;
}

// Adds bytes as little-endian 16-bit words across any split into calls. An odd last byte waits in
// pending_ as the low half of the next word; for example, a pending 0x12 followed by 0x34 adds
// 0x3412. Bytes inside the checksum field count as zero.
void PeChecksum::Add(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  bool touchesField = position_ < fieldOffset_ + 4 && position_ + size > fieldOffset_;
  auto byteAt = [&](std::size_t i) -> std::uint32_t {
    std::uint64_t at = position_ + i;
    return (touchesField && at >= fieldOffset_ && at < fieldOffset_ + 4) ? 0u : data[i];
  };
  std::size_t i = 0;
  if (pending_ >= 0) {
    sum_ += static_cast<std::uint32_t>(pending_) | byteAt(0) << 8;
    pending_ = -1;
    i = 1;
  }
  // wordsEnd marks the last whole word. For example, 5 bytes with a pending byte consumed gives 1
  // + 4 = 5, and 7 bytes with none gives 6, leaving byte 6 pending.
  std::size_t wordsEnd = i + ((size - i) & ~std::size_t{1});
  if (touchesField) {
    for (; i < wordsEnd; i += 2) sum_ += byteAt(i) | byteAt(i + 1) << 8;
  } else {
    // Four bytes at a time: since 2^16 = 1 modulo 0xFFFF, adding 32-bit
    // little-endian words gives the same folded sum as adding their halves.
    // The carry is folded once at the end, which one's-complement addition
    // allows; the 64-bit sum cannot overflow for files below 16 GB.
    std::uint64_t sum = 0;
    for (; i + 4 <= wordsEnd; i += 4) sum += ReadU32(data + i);
    sum_ += sum;
    for (; i < wordsEnd; i += 2) sum_ += ReadU16(data + i);
  }
  if (i < size) pending_ = static_cast<int>(byteAt(i));
  position_ += size;
}

// A pending odd byte counts as a word with a zero high byte. The carries are folded into 16 bits,
// for example 0x12345 becomes 0x2345 + 1 = 0x2346, and the file length is added, as the PE
// checksum defines.
std::uint32_t PeChecksum::Value() const {
  std::uint64_t sum = sum_ + (pending_ >= 0 ? static_cast<std::uint32_t>(pending_) : 0u);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + position_);
}
