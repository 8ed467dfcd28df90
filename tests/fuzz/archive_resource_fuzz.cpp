// The launcher's resource of embedded archives, as a crafted executable may
// carry it. A resource that parses must be exactly its entries written back
// in order, every entry inside the resource and every name one that stays in
// the extraction directory; one that does not parse leaves no entries and
// names its problem. The paths built from the names follow.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archives/archive_resource.h"

namespace {

void Put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

bool Inside(const void* part, std::size_t size, const std::uint8_t* data, std::size_t dataSize) {
  const auto* p = static_cast<const std::uint8_t*>(part);
  return p >= data && p + size <= data + dataSize;
}

// What a plain name must never be, whatever else the rule refuses: a way
// out of the directory it is joined to, or into another file or a device.
bool StaysInItsDirectory(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '\\' || c == '/' || c == ':' || c == ';' || c == '\0') return false;
  return name.back() != '.' && name.back() != ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<ArchiveEntry> entries;
  ArchiveProblem problem = ArchiveProblem::kNone;
  std::string_view badName;
  bool parsed = TryParseArchiveResource(data, size, &entries, &problem, &badName);
  if (DescribeArchiveProblem(problem) == nullptr) std::abort();
  // Nothing is reserved beyond what the resource's size allows.
  if (entries.capacity() > size / 13 + 1) std::abort();

  if (!parsed) {
    if (problem == ArchiveProblem::kNone || !entries.empty()) std::abort();
    if ((problem == ArchiveProblem::kNameNotPlain) != !badName.empty()) std::abort();
    if (!badName.empty() &&
        (!Inside(badName.data(), badName.size(), data, size) || IsPlainFileName(badName)))
      std::abort();
    return 0;
  }
  if (problem != ArchiveProblem::kNone || !badName.empty()) std::abort();

  // Written back, the entries are the resource itself.
  std::string written;
  Put32(written, static_cast<std::uint32_t>(entries.size()));
  for (const ArchiveEntry& entry : entries) {
    if (!IsPlainFileName(entry.name) || !StaysInItsDirectory(entry.name)) std::abort();
    if (!Inside(entry.name.data(), entry.name.size(), data, size) ||
        !Inside(entry.data, entry.size, data, size))
      std::abort();
    // The subdirectory an archive may be sent to is a plain name of its own.
    std::string key = ArchiveContentKey(entry);
    if (key.size() != 16 || !IsPlainFileName(key)) std::abort();
    written += entry.name;
    written += '\0';
    Put32(written, entry.timeLow);
    Put32(written, entry.timeHigh);
    Put32(written, entry.size);
    written.append(reinterpret_cast<const char*>(entry.data), entry.size);
  }
  if (written != std::string_view(reinterpret_cast<const char*>(data), size)) std::abort();

  // The extracted archives' paths in each extraction directory, and the
  // class path they extend.
  const std::string stored = "0A1B2C3D4E5F";
  for (std::int32_t mode : {0, 1, 2}) {
    std::string directory = ExtractionDirectory(mode, "C:\\Temp\\", stored);
    std::string paths;
    for (const ArchiveEntry& entry : entries) {
      std::string path;
      bool fits = ComposePath(directory, entry.name, &path, false);
      if (path != directory + "\\" + std::string(entry.name) || fits != (path.size() <= kMaxPathLength))
        std::abort();
      // In UTF-8 a path counts at most one unit per byte and at least one per
      // three bytes: whatever fits counted in bytes fits in units.
      std::string utf8Path;
      bool utf8Fits = ComposePath(directory, entry.name, &utf8Path, true);
      std::size_t units = Utf16Length(utf8Path, true);
      if (utf8Path != path || units > path.size() || units * 3 < path.size() || utf8Fits != (units <= kMaxPathLength) ||
          (fits && !utf8Fits))
        std::abort();
      paths += path + ";";
    }
    for (std::string classPath : {std::string(), std::string("app.jar"), std::string("lib;")}) {
      std::string before = classPath;
      AppendArchivePaths(&classPath, paths);
      if (paths.empty()) {
        if (classPath != before) std::abort();
        continue;
      }
      std::string expected = before;
      if (!expected.empty() && expected.back() != ';') expected += ';';
      expected += paths.substr(0, paths.size() - 1);
      if (classPath != expected) std::abort();
    }
  }
  return 0;
}
