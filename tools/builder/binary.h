/*
 * Encodes and decodes the little-endian integers of PE headers and resources, either in place in a
 * raw buffer or by appending to a ByteWriter. Size fields that are only known later can be
 * reserved with a placeholder and patched afterwards with PutU16At or PutU32At.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Little-endian fields of PE headers and resources. Readers take the buffer
// and an offset the caller has already checked against the buffer's size.
inline std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to 32 bits before shifting, so a top byte of 0x80 or more never shifts into
// the sign bit of an int.
inline std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// The low four bytes come first: bytes 01 00 00 00 02 00 00 00 read as 0x0000000200000001.
inline std::uint64_t ReadU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(ReadU32(p)) | static_cast<std::uint64_t>(ReadU32(p + 4)) << 32;
}
inline void WriteU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Appends little-endian fields to a growing byte vector.
class ByteWriter {
 public:
  std::vector<std::uint8_t>& Contents() { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  void Bytes(const void* data, std::size_t n) {
    auto p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void Utf16(std::u16string_view text) {
    for (char16_t c : text) U16(static_cast<std::uint16_t>(c));
  }
  // Pads with zero bytes: at size 5, AlignTo(4) appends 3 zeros to reach 8.
  void AlignTo(std::size_t alignment) {
    while (bytes_.size() % alignment != 0) U8(0);
  }
  // Overwrites bytes that were written earlier, so offset plus the field's width must not exceed
  // Size().
  void PutU16At(std::size_t offset, std::uint16_t v) { WriteU16(bytes_.data() + offset, v); }
  void PutU32At(std::size_t offset, std::uint32_t v) { WriteU32(bytes_.data() + offset, v); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Rounds up to a multiple: AlignUp(5, 4) gives (5 + 3) / 4 * 4 = 8, and AlignUp(8, 4) stays 8.
inline std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}
