#include "archives/archive_resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

void AppendU32(Bytes& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// One entry as the resource stores it; size may differ from data's length to
// make damaged resources.
void AppendEntry(Bytes& bytes, const std::string& name, std::uint64_t time, std::uint32_t size,
                 const std::string& data) {
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(0);
  AppendU32(bytes, static_cast<std::uint32_t>(time));
  AppendU32(bytes, static_cast<std::uint32_t>(time >> 32));
  AppendU32(bytes, size);
  bytes.insert(bytes.end(), data.begin(), data.end());
}

Bytes Resource(std::int32_t count) {
  Bytes bytes;
  AppendU32(bytes, static_cast<std::uint32_t>(count));
  return bytes;
}

TEST(TryParseArchiveResource, ReadsEveryFieldOfEachEntry) {
  Bytes bytes = Resource(2);
  AppendEntry(bytes, "a.jar", 0x01D2C3B4A5968778ull, 3, "abc");
  AppendEntry(bytes, "b.zip", 7, 0, "");
  std::vector<ArchiveEntry> entries;
  ArchiveProblem problem;
  std::string_view badName;
  ASSERT_TRUE(TryParseArchiveResource(bytes.data(), bytes.size(), &entries, &problem, &badName));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a.jar");
  EXPECT_EQ(entries[0].timeLow, 0xA5968778u);
  EXPECT_EQ(entries[0].timeHigh, 0x01D2C3B4u);
  EXPECT_EQ(entries[0].size, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[0].data), 3), "abc");
  EXPECT_EQ(entries[1].name, "b.zip");
  EXPECT_EQ(entries[1].timeLow, 7u);
  EXPECT_EQ(entries[1].size, 0u);
  EXPECT_EQ(entries[1].data, bytes.data() + bytes.size());

  Bytes empty = Resource(0);
  EXPECT_TRUE(TryParseArchiveResource(empty.data(), empty.size(), &entries, &problem, &badName));
  EXPECT_TRUE(entries.empty());
}

// Every way a resource can describe more or other than its bytes is refused
// as a whole, and nothing of it is handed out.
TEST(TryParseArchiveResource, RefusesDamagedResources) {
  struct Case {
    const char* what;
    Bytes bytes;
    ArchiveProblem problem;
  };
  std::vector<Case> cases;
  cases.push_back({"three bytes", {1, 0, 0}, ArchiveProblem::kCountIncomplete});
  cases.push_back({"negative count", Resource(-1), ArchiveProblem::kCountNegative});
  cases.push_back({"huge count", Resource(0x7FFFFFFF), ArchiveProblem::kPastEnd});
  {
    Bytes b = Resource(2);
    AppendEntry(b, "a.jar", 1, 1, "x");
    cases.push_back({"count past the entries", b, ArchiveProblem::kPastEnd});
  }
  {
    Bytes b = Resource(1);
    AppendEntry(b, "a.jar", 1, 4, "abc");
    cases.push_back({"size one past the end", b, ArchiveProblem::kPastEnd});
  }
  {
    Bytes b = Resource(1);
    AppendEntry(b, "a.jar", 1, 0xFFFFFFFF, "abc");
    cases.push_back({"overlong size", b, ArchiveProblem::kPastEnd});
  }
  {
    Bytes b = Resource(1);
    AppendEntry(b, "a.jar", 1, 0, "");
    b.pop_back();
    cases.push_back({"size field cut", b, ArchiveProblem::kPastEnd});
  }
  {
    Bytes b = Resource(1);
    std::string name = "a-name-without-its-zero.jar";
    b.insert(b.end(), name.begin(), name.end());
    cases.push_back({"name without its zero", b, ArchiveProblem::kNameUnterminated});
  }
  {
    Bytes b = Resource(1);
    AppendEntry(b, "", 1, 0, "");
    cases.push_back({"empty name", b, ArchiveProblem::kNameEmpty});
  }
  {
    Bytes b = Resource(1);
    AppendEntry(b, "..\\x.jar", 1, 1, "x");
    cases.push_back({"climbing name", b, ArchiveProblem::kNameNotPlain});
  }
  {
    Bytes b = Resource(1);
    AppendEntry(b, "a.jar", 1, 1, "xy");
    cases.push_back({"bytes after the last entry", b, ArchiveProblem::kTrailingBytes});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ArchiveEntry> entries = {ArchiveEntry{}};
    ArchiveProblem problem = ArchiveProblem::kNone;
    std::string_view badName;
    EXPECT_FALSE(TryParseArchiveResource(c.bytes.data(), c.bytes.size(), &entries, &problem, &badName));
    EXPECT_EQ(problem, c.problem);
    EXPECT_TRUE(entries.empty());
    EXPECT_STRNE(DescribeArchiveProblem(problem), DescribeArchiveProblem(ArchiveProblem::kNone));
    if (c.problem == ArchiveProblem::kNameNotPlain) {
      EXPECT_EQ(badName, "..\\x.jar");
    }
  }
}

TEST(IsPlainFileName, AcceptsOnlyNamesThatStayInTheirDirectory) {
  const char* plain[] = {"a.jar", "Tamo.jar", "lib-1.0.zip", "a b.jar", "x", ".jar", "con1.jar", "COM0.jar",
                         "nulx.jar", "\xE1rbol.jar", "app..v2.jar", "a..jar", "..a.jar", "...x"};
  for (const char* name : plain) EXPECT_TRUE(IsPlainFileName(name)) << name;
  const char* refused[] = {"",        ".",       "..",     "..\\x.jar", "../x.jar", "a\\b.jar", "a/b.jar",
                           "C:x.jar", "a.jar:s", "a\\..",   "x.jar.",    "x.jar ",   "a*.jar",   "a?.jar",
                           "a|b.jar", "a<b",     "a>b",    "a\"b",      "a;b.jar",  "a\tb.jar", "NUL",
                           "nul.jar", "Con",     "aux.x",  "PRN.zip",   "com1.jar", "LPT9",     "NUL .jar"};
  for (const char* name : refused) EXPECT_FALSE(IsPlainFileName(name)) << name;
}

// Windows also takes COM and LPT with a superscript 1, 2 or 3 (Windows-1252
// B9, B2, B3; UTF-8 C2 B9, C2 B2, C2 B3) as devices; other bytes in that
// place make ordinary names.
TEST(IsPlainFileName, RefusesDeviceNamesWithASuperscriptDigit) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case cases[] = {
      {"COM\xB9.jar", false}, {"com\xB2", false},    {"LPT\xB3.zip", false}, {"lpt\xB9 .jar", false},
      {"COM\xB4.jar", true},  {"LPT\xBC.jar", true}, {"COM\xB9x.jar", true}, {"CON\xB9.jar", true},
      // The same superscripts in UTF-8 (U+00B9, U+00B2, U+00B3), and other
      // characters of that lead byte.
      {"COM\xC2\xB9.jar", false}, {"lpt\xC2\xB2", false}, {"LPT\xC2\xB3 .zip", false}, {"com\xC2\xB9", false},
      {"COM\xC2\xB4.jar", true},  {"COM\xC2\xBC.jar", true}, {"COM\xC2\xB9x.jar", true}, {"COM\xC3\xB9.jar", true},
      {"NUL\xC2\xB9.jar", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
}

// The subdirectory for an archive that finds another file in its place:
// the same for the same archive, another for any change that the up-to-date
// test sees or misses.
TEST(ArchiveContentKey, NamesTheArchiveByTimeSizeAndContents) {
  const unsigned char data[] = "PK contents";
  const unsigned char other[] = "PK contentz";
  const ArchiveEntry archive{"app.jar", 1, 2, 11, data};
  const std::string key = ArchiveContentKey(archive);
  EXPECT_EQ(key.size(), 16u);
  EXPECT_TRUE(IsPlainFileName(key));
  EXPECT_EQ(ArchiveContentKey({"other.jar", 1, 2, 11, data}), key);
  const ArchiveEntry changes[] = {
      {"app.jar", 1, 2, 11, other}, {"app.jar", 3, 2, 11, data}, {"app.jar", 1, 3, 11, data},
      {"app.jar", 1, 2, 10, data},
  };
  for (const ArchiveEntry& changed : changes) EXPECT_NE(ArchiveContentKey(changed), key);
}

// FAT keeps write times in 2-second steps, rounding either way; an archive
// whose time it rounded is still up to date there, and nowhere else.
TEST(WriteTime, ComparedAtTheFileSystemsStep) {
  struct Case {
    const char* fileSystem;
    std::uint64_t step;
  };
  const Case cases[] = {{"NTFS", 1},          {"FAT", 20000000},   {"FAT32", 20000000}, {"fat16", 20000000},
                        {"exFAT", 20000000},  {"EXFAT", 20000000}, {"FAT12", 20000000}, {"ReFS", 1},
                        {"", 1},              {"FAT64", 1},        {"EXT", 1},          {"ex", 1}};
  for (const Case& c : cases) EXPECT_EQ(WriteTimeStep(c.fileSystem), c.step) << c.fileSystem;

  const std::uint64_t embedded = 132669792010000001u;  // an odd second and a fraction
  EXPECT_TRUE(SameWriteTime(embedded, embedded, 1));
  EXPECT_FALSE(SameWriteTime(embedded, embedded + 1, 1));
  EXPECT_FALSE(SameWriteTime(embedded + 1, embedded, 1));
  const std::uint64_t fat = WriteTimeStep("FAT32");
  EXPECT_TRUE(SameWriteTime(embedded, embedded - 10000001, fat));  // rounded down to the even second
  EXPECT_TRUE(SameWriteTime(embedded, embedded + 9999999, fat));   // rounded up
  EXPECT_FALSE(SameWriteTime(embedded, embedded + 20000000, fat));
  EXPECT_FALSE(SameWriteTime(embedded + 20000000, embedded, fat));
}

TEST(VolumeNameLength, IsTheDriveOrTheShare) {
  struct Case {
    const char* path;
    const char* volume;
  };
  const Case cases[] = {
      {"C:\\Users\\Ana\\Temp\\AB12", "C:"},
      {"C:\\", "C:"},
      {"e:\\x", "e:"},
      {"\\\\server\\share\\dir\\AB12", "\\\\server\\share"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server\\", ""},
      {"\\\\server", ""},
      {"\\\\\\share", ""},
      {"\\\\server\\\\x", ""},
      {"relative\\dir", ""},
      {"\\dir", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string_view(c.path).substr(0, VolumeNameLength(c.path)), c.volume) << c.path;
  }
}

TEST(ExtractionDirectory, DependsOnTheMode) {
  EXPECT_EQ(ExtractionDirectory(0, "C:\\T\\", "AB12"), ".");
  EXPECT_EQ(ExtractionDirectory(1, "C:\\T\\", "AB12"), ".\\AB12");
  EXPECT_EQ(ExtractionDirectory(2, "C:\\T\\", "AB12"), "C:\\T\\AB12");
  EXPECT_EQ(ExtractionDirectory(-1, "C:\\T\\", "AB12"), "C:\\T\\AB12");
  EXPECT_EQ(ExtractionDirectory(7, "C:\\T\\", "AB12"), "C:\\T\\AB12");
}

// The limit is MAX_PATH with the terminator: 259 characters pass, 260 do not,
// and the refused text is whole, not cut.
TEST(ComposePath, RefusesPathsBeyondTheSystemLimit) {
  std::string path;
  EXPECT_TRUE(ComposePath(".", "a.jar", &path, false));
  EXPECT_EQ(path, ".\\a.jar");
  std::string directory(250, 'd');
  EXPECT_TRUE(ComposePath(directory, "12345678", &path, false));
  EXPECT_EQ(path.size(), 259u);
  EXPECT_FALSE(ComposePath(directory, "123456789", &path, false));
  EXPECT_EQ(path, directory + "\\123456789");
}

// In UTF-8 the limit counts UTF-16 units, not bytes: 250 Chinese characters
// (750 bytes) and a name of 8 make 259 units, which pass; a character beyond
// U+FFFF counts two.
TEST(ComposePath, CountsUtf16UnitsWhenTheCodePageIsUtf8) {
  std::string directory;
  for (int i = 0; i < 250; ++i) directory += "\xE4\xB8\xAD";  // U+4E2D
  std::string path;
  EXPECT_TRUE(ComposePath(directory, "12345678", &path, true));
  EXPECT_EQ(path.size(), 759u);
  EXPECT_FALSE(ComposePath(directory, "123456789", &path, true));
  EXPECT_EQ(path, directory + "\\123456789");
  EXPECT_FALSE(ComposePath(directory, "1234567\xF0\x9F\x98\x80", &path, true));  // U+1F600: two units
  EXPECT_TRUE(ComposePath(directory, "123456\xF0\x9F\x98\x80", &path, true));
  // The same bytes in a single-byte code page are 759 characters.
  EXPECT_FALSE(ComposePath(directory, "12345678", &path, false));
}

TEST(AppendArchivePaths, JoinsWithOneSeparator) {
  struct Case {
    const char* classPath;
    const char* paths;
    const char* expected;
  };
  const Case cases[] = {
      {"Tamo.jar;lib", "C:\\T\\X\\a.jar;C:\\T\\X\\b.zip;", "Tamo.jar;lib;C:\\T\\X\\a.jar;C:\\T\\X\\b.zip"},
      {"lib;", ".\\a.jar;", "lib;.\\a.jar"},
      {"", ".\\a.jar;", ".\\a.jar"},
      {"Tamo.jar", "", "Tamo.jar"},
  };
  for (const Case& c : cases) {
    std::string classPath = c.classPath;
    AppendArchivePaths(&classPath, c.paths);
    EXPECT_EQ(classPath, c.expected);
  }
}

}  // namespace
