// The test runtime's archive reader: an archive's directory and stored
// members, from memory and through the class path from a file. The two must
// agree, every member must lie inside the archive, and what is kept must stay
// in proportion to the archive's size.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/jvm/class_path.h"
#include "tools/builder/zip_directory.h"

namespace {

// One file per fuzzing process, so that parallel jobs do not share it;
// removed when the process ends.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    const char* directory = std::getenv("TMPDIR");
    path = std::string(directory && *directory ? directory : "/tmp") + "/zip_reader_fuzz_" +
           std::to_string(getpid()) + ".jar";
  }
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& ArchivePath() {
  static const ScratchFile file;
  return file.path;
}

bool Inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view archive(reinterpret_cast<const char*>(data), size);
  std::vector<ZipMember> members;
  std::string problem;
  bool read = ReadZipDirectory(archive, &members, &problem);
  if (!read && (problem.empty() || !members.empty())) std::abort();
  if (read && !problem.empty()) std::abort();

  // Each member takes 46 bytes of directory and its name's bytes.
  std::size_t kept = 0;
  for (const ZipMember& member : members) kept += 46 + member.name.size();
  if (kept > size) std::abort();

  std::vector<std::optional<std::string>> stored;
  for (const ZipMember& member : members) {
    if (std::uint64_t{member.localHeaderOffset} + kZipLocalHeaderSize + member.compressedSize > size)
      std::abort();
    std::string_view bytes;
    std::string why;
    bool located = ZipMemberData(archive, member, &bytes, &why);
    if (located && (!Inside(bytes, archive) || bytes.size() != member.compressedSize)) std::abort();
    if (!located && why.empty()) std::abort();
    stored.push_back(located && member.method == 0 ? std::optional<std::string>(bytes) : std::nullopt);
  }

  // The class path reads the same archive from a file.
  const std::string& path = ArchivePath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ClassPath classPath(path, ';');
  std::vector<std::string> refused = classPath.RefusedArchives();
  if (read != refused.empty()) std::abort();
  if (!read && refused.front() != path + ": " + problem) std::abort();
  std::vector<std::string> listed = ListArchive(path);
  if (listed.size() != members.size()) std::abort();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (listed[i] != members[i].name || !classPath.Contains(members[i].name)) std::abort();
    // Read takes the first member of a name.
    std::size_t first = 0;
    while (members[first].name != members[i].name) ++first;
    if (first != i) continue;
    std::string unreadable;
    std::optional<std::string> bytes = classPath.Read(members[i].name, &unreadable);
    if (bytes != stored[i] || bytes.has_value() == !unreadable.empty()) std::abort();
  }
  return 0;
}
