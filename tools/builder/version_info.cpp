/*
 * Builds and reads the Windows version-information resource: a tree of blocks, each a 16-bit
 * length, value length and type, then a null-terminated UTF-16 key, its value and its child
 * blocks, with every part aligned to 4 bytes. MakeVersionResource writes the root with its 52-byte
 * fixed part, one string table and a translation entry. It opens each block with BeginBlock and
 * patches its length with EndBlock once the children are written, so blocks must be closed
 * innermost first. ReadVersionResource walks the same tree with ReadBlock, bounding each child by
 * its parent's end, and the last two functions convert between dotted text and the four 16-bit
 * parts.
 */
#include "tools/builder/version_info.h"

#include "tools/builder/binary.h"
#include "tools/builder/build_error.h"
#include "tools/builder/cp1252.h"

namespace {

constexpr std::uint16_t kLanguage = 0x0409;  // US English
constexpr std::uint16_t kCodePage = 1252;

// Starts a block (length, value length, type, key) and returns its offset; the
// caller writes the value and children, then closes it with EndBlock.
std::size_t BeginBlock(ByteWriter& w, std::uint16_t valueLength, std::uint16_t type, std::u16string_view key) {
  // Every block starts on a 4-byte boundary; a sibling already closed by EndBlock does not count
  // this padding in its length.
  w.AlignTo(4);
  std::size_t start = w.Size();
  // Placeholder for the block's total length, which EndBlock patches.
  w.U16(0);
  w.U16(valueLength);
  w.U16(type);
  w.Utf16(key);
  w.U16(0);
  // The value starts aligned too; ReadBlock finds it the same way, as valueAt.
  w.AlignTo(4);
  return start;
}
// Every length of the format is 16-bit: a block, and with it the whole
// version information, holds at most 65535 bytes.
void EndBlock(ByteWriter& w, std::size_t start) {
  if (w.Size() - start > 0xFFFF) {
    throw BuildError("the version information is too long: its texts must fit in 65535 bytes together");
  }
  // The length runs from the header to the last byte written so far, children included, but not
  // padding that a later block adds.
  w.PutU16At(start, static_cast<std::uint16_t>(w.Size() - start));
}

std::uint32_t High(const std::array<std::uint16_t, 4>& v) { return std::uint32_t{v[0]} << 16 | v[1]; }
std::uint32_t Low(const std::array<std::uint16_t, 4>& v) { return std::uint32_t{v[2]} << 16 | v[3]; }

struct Block {
  std::uint16_t length = 0, valueLength = 0, type = 0;
  std::u16string key;
  std::size_t valueAt = 0, end = 0;
};

// Reads the block header at `at`; false when it does not fit in [at, limit).
bool ReadBlock(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t limit, Block& block) {
  if (at + 6 > limit) return false;
  block.length = ReadU16(b.data() + at);
  block.valueLength = ReadU16(b.data() + at + 2);
  block.type = ReadU16(b.data() + at + 4);
  // A length below 6 could not hold the header, and a zero length would leave the caller's next
  // offset where it is, so its loop would never advance.
  if (block.length < 6 || at + block.length > limit) return false;
  block.end = at + block.length;
  block.key.clear();
  std::size_t p = at + 6;
  for (;; p += 2) {
    // The key's terminator must lie inside the block; a key without one is refused.
    if (p + 2 > block.end) return false;
    char16_t c = static_cast<char16_t>(ReadU16(b.data() + p));
    if (c == 0) break;
    block.key += c;
  }
  // The value follows the key's terminator at the next 4-byte boundary, as BeginBlock writes it.
  block.valueAt = AlignUp(static_cast<std::uint32_t>(p + 2), 4);
  return true;
}

}  // namespace

std::vector<std::uint8_t> MakeVersionResource(const VersionInfo& info) {
  ByteWriter w;
  // 52 is the size of the fixed part: the 13 32-bit fields written below.
  std::size_t root = BeginBlock(w, 52, 0, u"VS_VERSION_INFO");
  w.U32(0xFEEF04BD);  // signature
  w.U32(0x00010000);  // structure version
  w.U32(High(info.fileVersion));
  w.U32(Low(info.fileVersion));
  w.U32(High(info.productVersion));
  w.U32(Low(info.productVersion));
  w.U32(0x3F);      // flags mask
  w.U32(0);         // flags
  w.U32(0x40004);   // VOS_NT_WINDOWS32
  w.U32(1);         // VFT_APP
  w.U32(0);         // subtype
  w.U32(0);         // date, high
  w.U32(0);         // date, low
  std::size_t fileInfo = BeginBlock(w, 0, 1, u"StringFileInfo");
  // The key is kLanguage followed by kCodePage in hex digits (0x04E4 is 1252), matching the
  // Translation entry.
  std::size_t table = BeginBlock(w, 0, 1, u"040904E4");
  for (const auto& [key, value] : info.strings) {
    if (value.empty()) continue;
    std::u16string text = Utf8ToUtf16(value).value_or(u"");
    std::u16string name = Utf8ToUtf16(key).value_or(u"");
    // A string's value length counts UTF-16 units with the terminator in a 16-bit field, so a text
    // of 65535 units or more cannot be written.
    if (text.size() + 1 > 0xFFFF) {
      throw BuildError("the version information is too long: its texts must fit in 65535 bytes together");
    }
    std::size_t entry = BeginBlock(w, static_cast<std::uint16_t>(text.size() + 1), 1, name);
    w.Utf16(text);
    w.U16(0);
    EndBlock(w, entry);
  }
  EndBlock(w, table);
  EndBlock(w, fileInfo);
  std::size_t varInfo = BeginBlock(w, 0, 1, u"VarFileInfo");
  std::size_t translation = BeginBlock(w, 4, 0, u"Translation");
  w.U16(kLanguage);
  w.U16(kCodePage);
  EndBlock(w, translation);
  EndBlock(w, varInfo);
  EndBlock(w, root);
  return std::move(w.Contents());
}

std::optional<VersionInfo> ReadVersionResource(const std::vector<std::uint8_t>& b) {
  Block root;
  // Only a root with the key, fixed-part size and signature that MakeVersionResource writes is
  // accepted.
  if (!ReadBlock(b, 0, b.size(), root) || root.key != u"VS_VERSION_INFO" || root.valueLength != 52 ||
      root.valueAt + 52 > root.end || ReadU32(b.data() + root.valueAt) != 0xFEEF04BD) {
    return std::nullopt;
  }
  VersionInfo info;
  const std::uint8_t* fixed = b.data() + root.valueAt;
  auto split = [](std::uint32_t high, std::uint32_t low) {
    return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high),
                                        static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)};
  };
  // Offsets 8 to 20 of the fixed part hold the file version and then the product version, high
  // word first.
  info.fileVersion = split(ReadU32(fixed + 8), ReadU32(fixed + 12));
  info.productVersion = split(ReadU32(fixed + 16), ReadU32(fixed + 20));
  // Children start after the fixed part, at the next 4-byte boundary.
  for (std::size_t at = AlignUp(static_cast<std::uint32_t>(root.valueAt + 52), 4); at < root.end;) {
    Block child;
    if (!ReadBlock(b, at, root.end, child)) return std::nullopt;
    if (child.key == u"StringFileInfo") {
      bool first = true;
      for (std::size_t t = child.valueAt; t < child.end;) {
        Block table;
        if (!ReadBlock(b, t, child.end, table)) return std::nullopt;
        // Only the first string table's entries are kept; the headers of later tables are still
        // checked.
        for (std::size_t s = table.valueAt; first && s < table.end;) {
          Block entry;
          if (!ReadBlock(b, s, table.end, entry)) return std::nullopt;
          std::u16string value;
          // A value ends at its terminator or at the block's end, whichever comes first.
          for (std::size_t p = entry.valueAt; p + 2 <= entry.end; p += 2) {
            char16_t c = static_cast<char16_t>(ReadU16(b.data() + p));
            if (c == 0) break;
            value += c;
          }
          info.strings.emplace_back(Utf16ToUtf8(entry.key), Utf16ToUtf8(value));
          s = AlignUp(static_cast<std::uint32_t>(entry.end), 4);
        }
        first = false;
        t = AlignUp(static_cast<std::uint32_t>(table.end), 4);
      }
    }
    // Children other than StringFileInfo, such as VarFileInfo, are stepped over.
    at = AlignUp(static_cast<std::uint32_t>(child.end), 4);
  }
  return info;
}

std::optional<std::array<std::uint16_t, 4>> ParseVersionNumber(const std::string& text) {
  std::array<std::uint16_t, 4> v{};
  std::size_t part = 0, i = 0;
  while (true) {
    // Each part must start with a digit, so an empty part, a trailing dot or a fifth part is
    // refused.
    if (part == 4 || i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    std::uint32_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      n = n * 10 + static_cast<std::uint32_t>(text[i] - '0');
      // Checked after each digit, so n never overflows: "65536" is refused, while "0001" reads as
      // 1.
      if (n > 65535) return std::nullopt;
    }
    v[part++] = static_cast<std::uint16_t>(n);
    // Parts not given stay 0: "1.2" gives {1, 2, 0, 0}.
    if (i == text.size()) return v;
    if (text[i] != '.') return std::nullopt;
    ++i;
  }
}

std::string FormatVersionNumber(const std::array<std::uint16_t, 4>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}
