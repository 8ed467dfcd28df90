/*
 * Writes a list of embedded archives into one flat byte resource and parses it back, checking that
 * the bytes describe exactly that list. MakeArchiveResource sizes the whole buffer first, then
 * writes the count followed by each archive's name, zero byte, time halves, size and data.
 * ReadArchiveResource walks the same layout with a running offset. It rejects truncation, trailing
 * bytes, names that are not plain file names, and names equal apart from ASCII case.
 */
#include "tools/builder/archive_resource.h"

#include "archives/archive_resource.h"

#include <cstring>
#include <set>
#include <string>

#include "config/resource_ids.h"
#include "tools/builder/binary.h"
#include "tools/builder/build_error.h"

std::vector<std::uint8_t> MakeArchiveResource(const std::vector<EmbeddedArchive>& archives) {
  // An empty list becomes a single zero byte rather than a four-byte zero count.
  if (archives.empty()) return {0};
  std::size_t total = 4;
  // Each archive takes name, terminator, 8-byte time, 4-byte size and data. For example, "a.jar"
  // with 10 data bytes takes 5+1+8+4+10=28.
  for (const EmbeddedArchive& a : archives) total += a.name.size() + 1 + 8 + 4 + a.data.size();
  std::vector<std::uint8_t> out(total);
  std::uint8_t* p = out.data();
  WriteU32(p, static_cast<std::uint32_t>(archives.size()));
  p += 4;
  for (const EmbeddedArchive& a : archives) {
    std::memcpy(p, a.name.data(), a.name.size());
    p += a.name.size();
    *p++ = 0;
    // The low 32 bits are written first, then the high 32, which is the order ReadU64 reads them
    // back in.
    WriteU32(p, static_cast<std::uint32_t>(a.lastWriteTime));
    WriteU32(p + 4, static_cast<std::uint32_t>(a.lastWriteTime >> 32));
    WriteU32(p + 8, static_cast<std::uint32_t>(a.data.size()));
    p += 12;
    if (!a.data.empty()) std::memcpy(p, a.data.data(), a.data.size());
    p += a.data.size();
  }
  return out;
}

namespace {

// Only ASCII letters are lowered, so bytes above 0x7F are compared exactly as they are.
std::string Lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return text;
}

}  // namespace

std::vector<EmbeddedArchive> ReadArchiveResource(const std::vector<std::uint8_t>& bytes, const std::string& fileName) {
  std::vector<EmbeddedArchive> archives;
  // Zero or one byte, including the single zero byte written for no archives, reads as an empty
  // list.
  if (bytes.size() <= 1) return archives;
  auto bad = [&fileName](const std::string& detail = {}) {
    throw BuildError(fileName + ": malformed archive resource " + std::to_string(resource_id::kArchives) +
                     (detail.empty() ? "" : " (" + detail + ")"));
  };
  std::set<std::string> names;
  if (bytes.size() < 4) bad();
  std::uint32_t count = ReadU32(bytes.data());
  if (count > 0x7FFFFFFF) bad();
  std::size_t at = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    const void* zero = std::memchr(bytes.data() + at, 0, bytes.size() - at);
    if (zero == nullptr) bad();
    EmbeddedArchive a;
    std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data());
    a.name.assign(reinterpret_cast<const char*>(bytes.data() + at), end - at);
    if (!::IsPlainFileName(a.name)) bad("an archive name is not a plain file name");
    if (!names.insert(Lower(a.name)).second) bad("two archives have the same name");
    at = end + 1;
    // The subtraction cannot underflow: `end` lies inside the buffer, so `at` is at most its size.
    if (bytes.size() - at < 12) bad();
    a.lastWriteTime = ReadU64(bytes.data() + at);
    std::uint32_t size = ReadU32(bytes.data() + at + 8);
    at += 12;
    // Comparing the remaining bytes with `size`, rather than testing at+size, avoids overflow on a
    // huge size field.
    if (bytes.size() - at < size) bad();
    a.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    archives.push_back(std::move(a));
  }
  // Bytes left after the last archive make the resource malformed.
  if (at != bytes.size()) bad();
  return archives;
}
