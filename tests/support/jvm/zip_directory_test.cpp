// The test runtime's archive reader, natively: damaged and crafted archives
// are refused with a reason before anything is allocated for the sizes they
// state, and sound ones read the same from a file as from memory.

#include "tools/builder/zip_directory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "tests/support/jvm/class_path.h"

// The largest single allocation since the last Reset: a reader that
// allocates a size from the archive before comparing it with the file shows
// here, whether or not the allocation succeeds.
namespace {
std::atomic<std::size_t> largestAllocation{0};
}

void* operator new(std::size_t size) {
  std::size_t seen = largestAllocation.load();
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Little-endian fields, written independently of the reader.
void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

struct Stored {
  std::string name;
  std::string data;
  std::uint32_t statedSize;  // the compressed size the directory states
  unsigned localExtra = 0;   // the local header's extra-field length
};

// A stored (method 0) archive of `members`, with `comment` after the end
// record; `count` overrides the end record's member count when set.
std::string MakeArchive(const std::vector<Stored>& members, const std::string& comment = "",
                        int count = -1) {
  std::string archive;
  std::vector<std::uint32_t> offsets;
  for (const Stored& m : members) {
    offsets.push_back(static_cast<std::uint32_t>(archive.size()));
    Put32(archive, 0x04034B50);
    Put16(archive, 10);  // version needed
    Put16(archive, 0);   // flags
    Put16(archive, 0);   // method
    Put32(archive, 0);   // time and date
    Put32(archive, 0);   // crc
    Put32(archive, m.statedSize);
    Put32(archive, m.statedSize);
    Put16(archive, static_cast<unsigned>(m.name.size()));
    Put16(archive, m.localExtra);
    archive += m.name;
    archive += m.data;
  }
  std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Stored& m = members[i];
    Put32(archive, 0x02014B50);
    Put16(archive, 20);  // made by
    Put16(archive, 10);  // needed
    Put16(archive, 0);   // flags
    Put16(archive, 0);   // method
    Put32(archive, 0);   // time and date
    Put32(archive, 0);   // crc
    Put32(archive, m.statedSize);
    Put32(archive, m.statedSize);
    Put16(archive, static_cast<unsigned>(m.name.size()));
    Put16(archive, 0);  // extra
    Put16(archive, 0);  // comment
    Put16(archive, 0);  // disk
    Put16(archive, 0);  // internal attributes
    Put32(archive, 0);  // external attributes
    Put32(archive, offsets[i]);
    archive += m.name;
  }
  std::uint32_t directorySize = static_cast<std::uint32_t>(archive.size()) - directoryOffset;
  unsigned entries = count >= 0 ? static_cast<unsigned>(count) : static_cast<unsigned>(members.size());
  Put32(archive, 0x06054B50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, entries);
  Put16(archive, entries);
  Put32(archive, directorySize);
  Put32(archive, directoryOffset);
  Put16(archive, static_cast<unsigned>(comment.size()));
  archive += comment;
  return archive;
}

Stored Member(const std::string& name, const std::string& data) {
  return {name, data, static_cast<std::uint32_t>(data.size())};
}

// An end record alone: no members, the directory where the record says.
std::string EndRecord(unsigned count, std::uint32_t size, std::uint32_t offset) {
  std::string record;
  Put32(record, 0x06054B50);
  Put32(record, 0);
  Put16(record, count);
  Put16(record, count);
  Put32(record, size);
  Put32(record, offset);
  Put16(record, 0);
  return record;
}

// Writes bytes to a file named name in the test's temporary directory.
std::string WriteTemporary(const std::string& name, const std::string& bytes) {
  const char* directory = std::getenv("TMPDIR");
  std::string path = std::string(directory && *directory ? directory : "/tmp") + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr) << path;
  if (file) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  return path;
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

struct RefusedCase {
  const char* what;
  std::string archive;
  const char* problem;
};

std::vector<RefusedCase> RefusedCases() {
  std::string huge = MakeArchive({{"a/Huge.script", "out x\n", 0xFFFFFFF0u}});
  std::string sound = MakeArchive({Member("a/B.class", ""), Member("a/B.script", "out b\n")});
  // The last entry's name length (at 28 in the entry) reaches past the directory.
  std::string cut = sound;
  std::size_t lastEntry = cut.size() - 22 - (46 + 10);
  cut[lastEntry + 28] = '\xFF';
  std::string longName(60, 'n');
  return {
      // 22 bytes: an end record that claims a directory of 4 GB.
      {"end record with a 4 GB directory", EndRecord(0xFFFF, 0xFFFFFFFFu, 0),
       "its central directory lies outside the archive"},
      {"directory past the end record", EndRecord(1, 46, 10) + std::string(46, 'x'),
       "its central directory lies outside the archive"},
      {"count beyond the directory's size", EndRecord(2, 46, 0).insert(0, std::string(46, 'x')),
       "its central directory is shorter than its entries"},
      {"member with a compressed size of 4 GB", huge, "a member lies outside the archive"},
      {"more members counted than the directory holds",
       MakeArchive({Member(longName + "1", ""), Member(longName + "2", "")}, "", 3),
       "a central directory entry is damaged"},
      {"directory entry longer than the directory", cut, "a central directory entry is damaged"},
      {"no end record", std::string("PK\x03\x04") + " not an archive at all", "no end record"},
      {"shorter than an end record", "PK\x05\x06", "too short for an end record"},
  };
}

TEST(TestJvmArchive, RefusesWhatDoesNotFitBeforeAllocatingForIt) {
  for (const RefusedCase& c : RefusedCases()) {
    SCOPED_TRACE(c.what);
    std::vector<ZipMember> members;
    std::string problem;
    largestAllocation = 0;
    EXPECT_FALSE(ReadZipDirectory(c.archive, &members, &problem));
    EXPECT_LE(largestAllocation.load(), 4096u);
    EXPECT_EQ(problem, c.problem);
    EXPECT_TRUE(members.empty());

    // The class path, from a file: the archive holds nothing and is named
    // with its reason; nothing near the stated sizes is allocated.
    std::string path = WriteTemporary("refused.jar", c.archive);
    largestAllocation = 0;
    ClassPath classPath(path, ';');
    EXPECT_LE(largestAllocation.load(), 4096u) << "allocated for a stated size";
    EXPECT_FALSE(classPath.Contains("a/Huge.script"));
    EXPECT_FALSE(classPath.Contains("a/B.script"));
    EXPECT_EQ(classPath.RefusedArchives(), std::vector<std::string>{path + ": " + c.problem});
    std::remove(path.c_str());
  }
}

// The project's own stand-in archive: 50 bytes, an end record at offset 0
// followed by text, so its directory size and offset are letters (1.6 GB).
TEST(TestJvmArchive, TheStandInArchiveOfTheBuilderTestsIsRefusedAtOnce) {
  std::string path = VANTREL_SOURCE_DIR "/tests/builder/wine/hello.jar";
  ASSERT_EQ(ReadWhole(path).size(), 50u);
  largestAllocation = 0;
  ClassPath classPath(path, ';');
  EXPECT_LE(largestAllocation.load(), 4096u);
  EXPECT_EQ(classPath.RefusedArchives(),
            std::vector<std::string>{path + ": its central directory lies outside the archive"});
}

TEST(TestJvmArchive, MemberWhoseLocalHeaderPushesItsDataPastTheEndIsUnreadable) {
  // The directory's sizes fit; the local header's extra length (65535) does not.
  Stored pushed = Member("a/B.script", "out b\n");
  pushed.localExtra = 0xFFFF;
  std::string archive = MakeArchive({Member("a/B.class", ""), pushed});
  std::vector<ZipMember> members;
  std::string problem;
  ASSERT_TRUE(ReadZipDirectory(archive, &members, &problem)) << problem;
  ASSERT_EQ(members.size(), 2u);
  std::string_view data;
  EXPECT_FALSE(ZipMemberData(archive, members[1], &data, &problem));
  EXPECT_EQ(problem, "the member's data runs past the end of the archive");

  std::string path = WriteTemporary("pushed.jar", archive);
  ClassPath classPath(path, ';');
  EXPECT_TRUE(classPath.RefusedArchives().empty());
  EXPECT_TRUE(classPath.Contains("a/B.script"));
  std::string unreadable;
  largestAllocation = 0;
  EXPECT_EQ(classPath.Read("a/B.script", &unreadable), std::nullopt);
  EXPECT_LE(largestAllocation.load(), 4096u);
  EXPECT_EQ(unreadable, "the member's data runs past the end of the archive");
  std::remove(path.c_str());
}

// A comment that holds the end record's signature does not hide the real
// record; stored members read the same from memory and from a file.
TEST(TestJvmArchive, SoundArchiveReadsFromMemoryAndFromAFile) {
  std::string comment = "PK\x05\x06 is the end record's signature";
  std::string archive =
      MakeArchive({Member("a/B.class", ""), Member("a/B.script", "out b\r\nargs\n")}, comment);
  std::vector<ZipMember> members;
  std::string problem;
  ASSERT_TRUE(ReadZipDirectory(archive, &members, &problem)) << problem;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "a/B.class");
  EXPECT_EQ(members[1].name, "a/B.script");
  std::string_view data;
  ASSERT_TRUE(ZipMemberData(archive, members[1], &data, &problem)) << problem;
  EXPECT_EQ(data, "out b\r\nargs\n");

  std::string path = WriteTemporary("sound.jar", archive);
  ClassPath classPath(path, ';');
  EXPECT_TRUE(classPath.RefusedArchives().empty());
  EXPECT_EQ(ListArchive(path), (std::vector<std::string>{"a/B.class", "a/B.script"}));
  EXPECT_EQ(classPath.Read("a/B.script"), std::optional<std::string>("out b\r\nargs\n"));
  EXPECT_EQ(classPath.Read("a/B.class"), std::optional<std::string>(""));
  EXPECT_EQ(classPath.Read("a/C.class"), std::nullopt);
  std::remove(path.c_str());
}

TEST(TestJvmArchive, EmptyArchiveHoldsNothingAndIsNoFault) {
  std::vector<ZipMember> members;
  std::string problem;
  EXPECT_TRUE(ReadZipDirectory(EndRecord(0, 0, 0), &members, &problem)) << problem;
  EXPECT_TRUE(members.empty());
}

}  // namespace
