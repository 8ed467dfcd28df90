// Crafted launchers whose resource directory is written by hand: what
// reading one costs stays in proportion to its size, and what the format
// cannot hold is refused with one line, a non-zero exit and no output.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/builder/pe_fixture.h"
#include "tools/builder/build_error.h"
#include "tools/builder/file_io.h"
#include "tools/builder/pe_image.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kSectionRva = 0x1000;  // where pe_fixture.h places the section
constexpr std::uint32_t kDirectory = 0x80000000u;

// A resource section written field by field.
class Section {
 public:
  std::vector<std::uint8_t>& Bytes() { return b_; }
  // A directory table of `named` then `numbered` entries, all zero so far.
  std::uint32_t Table(std::uint16_t named, std::uint16_t numbered) {
    std::uint32_t at = Grow(16 + 8u * (named + numbered));
    Put16(at + 12, named);
    Put16(at + 14, numbered);
    return at;
  }
  void Entry(std::uint32_t table, std::uint32_t index, std::uint32_t nameField, std::uint32_t target) {
    Put32(table + 16 + 8 * index, nameField);
    Put32(table + 16 + 8 * index + 4, target);
  }
  // A name; its entry field is kDirectory | offset.
  std::uint32_t Name(std::size_t length, char16_t c) {
    std::uint32_t at = Grow(2 + 2 * length);
    Put16(at, static_cast<std::uint16_t>(length));
    for (std::size_t i = 0; i < length; ++i) Put16(at + 2 + 2 * static_cast<std::uint32_t>(i), c);
    return at;
  }
  // A data entry for `size` bytes at section offset `data`.
  std::uint32_t Data(std::uint32_t data, std::uint32_t size) {
    std::uint32_t at = Grow(16);
    Put32(at, kSectionRva + data);
    Put32(at + 4, size);
    return at;
  }
  std::uint32_t Raw(std::size_t size) { return Grow(size); }

 private:
  std::uint32_t Grow(std::size_t size) {
    while (b_.size() % 4 != 0) b_.push_back(0);
    auto at = static_cast<std::uint32_t>(b_.size());
    b_.resize(b_.size() + size, 0);
    return at;
  }
  void Put16(std::uint32_t at, std::uint16_t v) {
    b_[at] = static_cast<std::uint8_t>(v);
    b_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void Put32(std::uint32_t at, std::uint32_t v) {
    Put16(at, static_cast<std::uint16_t>(v));
    Put16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }
  std::vector<std::uint8_t> b_;
};

// How the name entries of the crafted type name their resources.
enum class Names { kOneShared, kOverlapping };

enum Flags { kNone = 0, kSharedData = 1, kSameLanguages = 2 };

// A launcher (details dialog and message table) with one more type, named by a
// `typeLength`-character name, holding `entries` named entries of
// `nameLength` characters with `languages` languages each, numbered on from
// entry to entry unless kSameLanguages. The name's characters are U+7530, so
// that a name read one character late is again 30,000 characters long.
// kSharedData points the first two resources at the same bytes.
std::vector<std::uint8_t> CraftedLauncher(std::size_t typeLength, std::uint32_t entries, std::size_t nameLength,
                                          Names names, std::uint32_t languages, int flags = kNone) {
  const bool sharedData = (flags & kSharedData) != 0;
  Section s;
  std::uint32_t root = s.Table(1, 2);
  std::uint32_t typeName = s.Name(typeLength, u'T');
  std::uint32_t name = s.Name(nameLength + entries, u'\u7530');  // overlapping names start one character apart
  std::uint32_t bytes = s.Raw(4);
  std::uint32_t typeTable = s.Table(static_cast<std::uint16_t>(entries), 0);
  s.Entry(root, 0, kDirectory | typeName, kDirectory | typeTable);
  std::uint32_t language = 0;
  for (std::uint32_t e = 0; e < entries; ++e) {
    std::uint32_t languageTable = s.Table(0, static_cast<std::uint16_t>(languages));
    std::uint32_t field = names == Names::kOneShared ? name : name + 2 * e;
    if (flags & kSameLanguages) language = 0;
    s.Entry(typeTable, e, kDirectory | field, kDirectory | languageTable);
    for (std::uint32_t l = 0; l < languages; ++l) {
      std::uint32_t data = (sharedData && language < 2) ? s.Data(bytes, 4) : s.Data(bytes, 0);
      s.Entry(languageTable, l, language++, data);
    }
  }
  // The details dialog and the message table, language 0, 4 bytes each.
  std::uint32_t slot = 1;
  for (std::uint32_t type : {5u, 11u}) {
    std::uint32_t nameTable = s.Table(0, 1);
    std::uint32_t languageTable = s.Table(0, 1);
    std::uint32_t data = s.Raw(4);
    s.Entry(root, slot++, type, kDirectory | nameTable);
    s.Entry(nameTable, 0, type == 5 ? resource_id::kDetailsDialog : resource_id::kMessageTable,
            kDirectory | languageTable);
    s.Entry(languageTable, 0, 0, s.Data(data, 4));
  }
  return ExecutableWithResourceSection(s.Bytes());
}

struct Result {
  int code = -1;
  std::string err;
};

class CraftedLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel-crafted-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    WriteFileAtomically(dir_ / "app.toml", {{reinterpret_cast<const std::uint8_t*>("main-class = \"a.Main\"\n"), 22}});
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs vantrel-build with `arguments`; under AddressSanitizer it is
  // stopped when it holds more than 1 GB.
  Result Builder(const std::string& arguments) {
    std::string command = "cd '" + dir_.string() + "' && ASAN_OPTIONS=hard_rss_limit_mb=1024 '" VANTREL_BUILDER "' " +
                          arguments + " >/dev/null 2>.err";
    int status = std::system(command.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<std::uint8_t> err = ReadWholeFile(dir_ / ".err");
    r.err.assign(err.begin(), err.end());
    return r;
  }
  Result Build(const std::vector<std::uint8_t>& launcher) {
    WriteFileAtomically(dir_ / "crafted.exe", {{launcher.data(), launcher.size()}});
    return Builder("--launcher crafted.exe --config app.toml --output out.exe");
  }

  fs::path dir_;
};

}  // namespace

// Long names above many entries: 1,500 resources below a 30,000-character
// type name and one 30,000-character name (a 230 KB file) would be 180 MB as
// copies; they are read once and shared, and built and printed in proportion.
TEST_F(CraftedLauncherTest, LongNamesAboveManyEntriesAreReadOnce) {
  std::vector<std::uint8_t> launcher = CraftedLauncher(30000, 1500, 30000, Names::kOneShared, 1);
  std::vector<Resource> resources = PeImage(launcher, "crafted.exe").ReadResources();
  ASSERT_EQ(resources.size(), 1502u);
  const Resource& first = resources[0];
  EXPECT_EQ(first.type.NameText(), std::u16string(30000, u'T'));
  EXPECT_EQ(first.name.NameText().size(), 31500u);
  for (std::size_t i = 0; i < 1500; ++i) {
    EXPECT_EQ(resources[i].type.text.get(), first.type.text.get());
    EXPECT_EQ(resources[i].name.text.get(), first.name.text.get());
  }
  // The 1,500 entries of one name become one entry with 1,500 languages.
  Result r = Build(launcher);
  EXPECT_EQ(r.code, 0) << r.err;
  std::vector<Resource> written = PeImage(ReadWholeFile(dir_ / "out.exe"), "out.exe").ReadResources();
  ASSERT_GE(written.size(), 1500u);
  EXPECT_EQ(written[0].type.NameText(), first.type.NameText());
  EXPECT_EQ(written[1499].name.NameText(), first.name.NameText());
  EXPECT_EQ(written[1499].language, 1499);
}

TEST_F(CraftedLauncherTest, DirectoriesThatCannotBeReadInProportionAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> launcher;
    const char* problem;
  };
  const Case cases[] = {
      // 3,000 names of 30,000 characters, each starting one character
      // after the last: 180 MB of names in a 220 KB file.
      {"overlapping names", CraftedLauncher(8, 3000, 30000, Names::kOverlapping, 1),
       "malformed resource directory (names overlap)"},
      {"two data entries on the same bytes", CraftedLauncher(8, 2, 8, Names::kOneShared, 1, kSharedData),
       "malformed resource directory (resources share data)"},
      {"one resource twice", CraftedLauncher(8, 2, 8, Names::kOneShared, 1, kSameLanguages),
       "malformed resource directory (two resources of the same type, name and language)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Build(c.launcher);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vantrel-build: crafted.exe: " + std::string(c.problem) + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
    r = Builder("--print crafted.exe");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vantrel-build: crafted.exe: " + std::string(c.problem) + "\n");
  }
}

// A directory table counts its entries in 16 bits: two entries of one name
// with 32,768 languages each read well, but merged into one name they would
// be 65,536 languages, which cannot be written.
TEST_F(CraftedLauncherTest, MoreThan65535EntriesInOneDirectoryAreRefused) {
  std::vector<std::uint8_t> launcher = CraftedLauncher(8, 2, 8, Names::kOneShared, 32768);
  EXPECT_EQ(PeImage(launcher, "crafted.exe").ReadResources().size(), 65538u);
  Result r = Build(launcher);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "vantrel-build: crafted.exe: too many resources: more than 65535 languages of one resource in one resource "
            "directory\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
  // One language fewer is written whole and reads back.
  launcher = CraftedLauncher(8, 1, 8, Names::kOneShared, 65535);
  r = Build(launcher);
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<Resource> written = PeImage(ReadWholeFile(dir_ / "out.exe"), "out.exe").ReadResources();
  std::size_t crafted = 0;
  for (const Resource& w : written) crafted += w.type.IsName() ? 1 : 0;
  EXPECT_EQ(crafted, 65535u);
}
