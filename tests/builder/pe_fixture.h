#pragma once
// A minimal i686 executable around a resource section, for tests and fuzz
// targets that exercise the builder's resource directory reader and writer
// without a real launcher: one section ".rsrc" at address 0x1000 holding
// `section` (its bytes are the resource directory), and the resource data
// directory pointing at it.

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<std::uint8_t> ExecutableWithResourceSection(const std::vector<std::uint8_t>& section) {
  constexpr std::uint32_t kHeaders = 0x400, kFileAlignment = 0x200, kSectionAlignment = 0x1000, kRva = 0x1000;
  const std::uint32_t raw = static_cast<std::uint32_t>((section.size() + kFileAlignment - 1) / kFileAlignment * kFileAlignment);
  std::vector<std::uint8_t> b(kHeaders + raw, 0);
  auto u16 = [&b](std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto u32 = [&u16](std::size_t at, std::uint32_t v) {
    u16(at, static_cast<std::uint16_t>(v));
    u16(at + 2, static_cast<std::uint16_t>(v >> 16));
  };
  b[0] = 'M';
  b[1] = 'Z';
  u32(0x3C, 0x40);
  std::memcpy(b.data() + 0x40, "PE\0\0", 4);
  const std::size_t file = 0x44, optional = file + 20;
  u16(file, 0x014C);       // i386
  u16(file + 2, 1);        // one section
  u16(file + 16, 224);     // optional header size
  u16(file + 18, 0x0102);  // executable, 32-bit
  u16(optional, 0x10B);    // PE32
  u32(optional + 32, kSectionAlignment);
  u32(optional + 36, kFileAlignment);
  u32(optional + 56, kRva + (raw + kSectionAlignment - 1) / kSectionAlignment * kSectionAlignment);  // image size
  u32(optional + 60, kHeaders);
  u16(optional + 68, 2);   // GUI subsystem
  u32(optional + 92, 16);  // data directories
  u32(optional + 96 + 2 * 8, kRva);
  u32(optional + 96 + 2 * 8 + 4, static_cast<std::uint32_t>(section.size()));
  const std::size_t header = optional + 224;
  std::memcpy(b.data() + header, ".rsrc\0\0\0", 8);
  u32(header + 8, static_cast<std::uint32_t>(section.size()));
  u32(header + 12, kRva);
  u32(header + 16, raw);
  u32(header + 20, kHeaders);
  u32(header + 36, 0x40000040);  // initialized data, readable
  if (!section.empty()) std::memcpy(b.data() + kHeaders, section.data(), section.size());
  return b;
}
