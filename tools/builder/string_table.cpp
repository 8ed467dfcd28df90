/*
 * Converts between a map of string ids to text and RT_STRING resources, each block holding 16
 * length-prefixed UTF-16 strings. Writing groups ids into blocks and converts each text from
 * Windows-1252 or UTF-8 by code page; reading decodes the blocks back and requires every string to
 * convert exactly into the requested code page.
 */
#include "tools/builder/string_table.h"

#include <array>

#include "tools/builder/binary.h"
#include "tools/builder/build_error.h"
#include "tools/builder/cp1252.h"

std::vector<Resource> MakeStringTableResources(const StringTable& table, CodePage codePage) {
  std::map<std::uint16_t, std::array<std::u16string, 16>> blocks;
  for (const auto& [id, text] : table) {
    if (text.empty()) continue;
    // The block is id / 16 + 1 and the slot id % 16: id 37 lands in block 3, slot 5. Empty texts
    // are skipped and stay zero-length slots.
    std::u16string& slot = blocks[static_cast<std::uint16_t>(id / 16 + 1)][id % 16];
    if (codePage == CodePage::kSystem) {
      slot = Cp1252ToUtf16(text);
    } else if (auto wide = Utf8ToUtf16(text)) {
      slot = std::move(*wide);
    } else {
      throw BuildError("string " + std::to_string(id) + " of the string table is not valid UTF-8");
    }
  }
  std::vector<Resource> resources;
  for (const auto& [block, slots] : blocks) {
    ByteWriter w;
    // All 16 slots are written, unset ones as a zero length, since a block always holds 16
    // entries.
    for (const std::u16string& text : slots) {
      // A string's length is a 16-bit field.
      if (text.size() > 0xFFFF) throw BuildError("a string of the string table is longer than 65535 characters");
      w.U16(static_cast<std::uint16_t>(text.size()));
      w.Utf16(text);
    }
    Resource r;
    r.type = ResourceKey::Number(kRtString);
    r.name = ResourceKey::Number(block);
    r.language = kNeutralLanguage;
    r.data = std::move(w.Contents());
    resources.push_back(std::move(r));
  }
  return resources;
}

StringTable ReadStringTable(const std::vector<Resource>& resources, const std::string& fileName, CodePage codePage) {
  StringTable table;
  std::map<std::uint16_t, bool> seenBlocks;
  for (const Resource& r : resources) {
    if (r.type.IsName() || r.type.id != kRtString || r.name.IsName()) continue;
    // String ids are 16-bit: blocks 1 to 4096; no other block can be loaded.
    if (r.name.id == 0 || r.name.id > 4096 || seenBlocks[r.name.id]) continue;
    seenBlocks[r.name.id] = true;
    std::size_t at = 0;
    for (unsigned slot = 0; slot < 16; ++slot) {
      if (at + 2 > r.data.size()) throw BuildError(fileName + ": truncated string table block " + std::to_string(r.name.id));
      std::uint16_t length = ReadU16(r.data.data() + at);
      at += 2;
      // 2u * length is at most 131070, so the sum cannot overflow.
      if (at + 2u * length > r.data.size()) {
        throw BuildError(fileName + ": truncated string table block " + std::to_string(r.name.id));
      }
      std::u16string text;
      for (std::uint16_t i = 0; i < length; ++i) text += static_cast<char16_t>(ReadU16(r.data.data() + at + 2 * i));
      at += 2u * length;
      if (text.empty()) continue;
      // The inverse of the writer's mapping: block 3, slot 5 gives id 37.
      auto id = static_cast<std::uint16_t>((r.name.id - 1) * 16 + slot);
      if (codePage == CodePage::kUtf8) {
        std::string utf8 = Utf16ToUtf8(text);
        // Text that does not come back unchanged through UTF-8 is rejected.
        if (Utf8ToUtf16(utf8) != text) {
          throw BuildError(fileName + ": string " + std::to_string(id) + " holds an unpaired surrogate");
        }
        table[id] = std::move(utf8);
        continue;
      }
      auto ansi = Utf16ToCp1252(text);
      if (!ansi) throw BuildError(fileName + ": string " + std::to_string(id) + " is not Windows-1252 text");
      table[id] = *ansi;
    }
  }
  return table;
}
