// Unit tests of the builder's formats (text conversion, class names, string
// table blocks, archives, version information, pictures, the checksum) and of
// the output file.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "config/resource_ids.h"
#include "tools/builder/archive_resource.h"
#include "tools/builder/binary.h"
#include "tools/builder/build_error.h"
#include "tools/builder/configuration.h"
#include "tools/builder/cp1252.h"
#include "tools/builder/file_io.h"
#include "tools/builder/file_name_case.h"
#include "tools/builder/manifest.h"
#include "tools/builder/pe_image.h"
#include "tools/builder/pictures.h"
#include "tools/builder/string_table.h"
#include "tools/builder/version_info.h"

TEST(Cp1252, ConvertsBothWaysAndRefusesWhatItCannotHold) {
  std::string utf8 = "ñáé€ŠŸ ok";
  auto ansi = Utf8ToCp1252(utf8);
  ASSERT_TRUE(ansi);
  EXPECT_EQ(*ansi, "\xF1\xE1\xE9\x80\x8A\x9F ok");
  EXPECT_EQ(Cp1252ToUtf8(*ansi), utf8);
  EXPECT_EQ(Cp1252ToUtf16(*ansi), u"ñáé€ŠŸ ok");

  std::string bad;
  EXPECT_FALSE(Utf8ToCp1252("日本", &bad));
  EXPECT_EQ(bad, "\"日\" (U+65E5)");
  EXPECT_FALSE(Utf8ToCp1252("\xC3", &bad));  // cut UTF-8 sequence
  EXPECT_FALSE(Utf8ToCp1252("\xC0\xAF"));    // overlong form
  EXPECT_FALSE(Utf8ToCp1252("\xC2\x81"));    // U+0081: a byte Windows-1252 leaves undefined
}

TEST(JavaClassName, AcceptsIdentifiersSeparatedByDots) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"Main", true},     {"com.tamo.ui.TamoLauncher", true}, {"a.b$C", true},   {"_x.y2", true},
      {"\xE9t\xE9.Main", true},  // Windows-1252 letters
      {"", false},        {"com..Main", false},  {".Main", false},  {"Main.", false},    {"1abc", false},
      {"com.class.Main", false},  {"a.b-c", false}, {"a b", false},   {"_", false},       {"a/b/Main", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidJavaClassName(c.name), c.valid) << c.name;
  // In UTF-8 any character beyond ASCII is a letter; the same rules hold otherwise.
  const Case utf8[] = {
      {"\xC3\xA9t\xC3\xA9.Main", true}, {"\xD0\xBF\xD1\x80\xD0\xB8.\xE4\xB8\xAD", true},  // été.Main, при.中
      {"com.1x.Main", false},            {"a.\xE4\xB8\xAD-b", false}, {"\xE4\xB8\xAD..a", false},
  };
  for (const Case& c : utf8) EXPECT_EQ(IsValidJavaClassName(c.name, CodePage::kUtf8), c.valid) << c.name;
}

TEST(StringTable, GroupsIdsIntoBlocksOfSixteen) {
  StringTable table{{config_id::kJniVersion, "a"},
                    {config_id::kJniVersion + 15, "b"},
                    {config_id::kJvmPath, "c"},
                    {config_id::kMsgServiceOnly, "\xE9"},
                    {config_id::kMainClass, ""}};
  std::vector<Resource> blocks = MakeStringTableResources(table);
  ASSERT_EQ(blocks.size(), 3u);       // the main class alone is empty: its block is not written
  EXPECT_EQ(blocks[0].name.id, 65);   // 1024 / 16 + 1, slots 0 and 15
  EXPECT_EQ(blocks[1].name.id, 66);   // 1040
  EXPECT_EQ(blocks[2].name.id, 120);  // 1904
  // Slot 0 "a", fourteen empty slots, slot 15 "b": 16 counts and 2 characters.
  const std::vector<std::uint8_t> expected = {1, 0, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 'b', 0};
  EXPECT_EQ(blocks[0].data, expected);
  StringTable back = ReadStringTable(blocks, "x.exe");
  table.erase(config_id::kMainClass);
  EXPECT_EQ(back, table);
}

// In UTF-8 the table holds any character: stored as UTF-16 (a character
// beyond U+FFFF as two units), read back as UTF-8. A text Windows-1252 also
// holds is stored the same in both code pages.
TEST(StringTable, Utf8TextsAreStoredAsUtf16) {
  const std::string text = "\xD0\x9F\xCE\xB1\xE4\xB8\xAD\xF0\x9F\x98\x80";  // П α 中 U+1F600
  StringTable table{{1904, text}};
  std::vector<Resource> blocks = MakeStringTableResources(table, CodePage::kUtf8);
  ASSERT_EQ(blocks.size(), 1u);
  const std::vector<std::uint8_t> expected = {5, 0, 0x1F, 0x04, 0xB1, 0x03, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_EQ(std::vector<std::uint8_t>(blocks[0].data.begin(), blocks[0].data.begin() + 12), expected);
  EXPECT_EQ(ReadStringTable(blocks, "x.exe", CodePage::kUtf8), table);
  EXPECT_THROW(ReadStringTable(blocks, "x.exe", CodePage::kSystem), BuildError);
  EXPECT_EQ(MakeStringTableResources({{1904, "\xC3\xA9\xE2\x80\xA6"}}, CodePage::kUtf8)[0].data,
            MakeStringTableResources({{1904, "\xE9\x85"}}, CodePage::kSystem)[0].data);
  EXPECT_THROW(MakeStringTableResources({{1904, "\xE9"}}, CodePage::kUtf8), BuildError);
}

TEST(ArchiveResource, RoundTripsAndWritesNoArchivesAsOneZeroByte) {
  EXPECT_EQ(MakeArchiveResource({}), std::vector<std::uint8_t>{0});
  EXPECT_TRUE(ReadArchiveResource({0}, "x.exe").empty());
  std::vector<EmbeddedArchive> archives = {{"a.jar", 0x01D0000012345678ull, {1, 2, 3}}, {"b.zip", 7, {}}};
  std::vector<std::uint8_t> bytes = MakeArchiveResource(archives);
  const std::vector<std::uint8_t> expected = {2, 0, 0, 0, 'a', '.', 'j', 'a', 'r', 0, 0x78, 0x56, 0x34, 0x12, 0, 0,
                                              0xD0, 0x01, 3, 0, 0, 0, 1, 2, 3, 'b', '.', 'z', 'i', 'p', 0, 7, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  auto back = ReadArchiveResource(bytes, "x.exe");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, "a.jar");
  EXPECT_EQ(back[0].lastWriteTime, 0x01D0000012345678ull);
  EXPECT_EQ(back[0].data, archives[0].data);
  bytes.pop_back();
  EXPECT_THROW(ReadArchiveResource(bytes, "x.exe"), std::exception);
}

TEST(VersionInfo, RoundTripsNumbersAndStrings) {
  VersionInfo info;
  info.fileVersion = {1, 2, 3, 4};
  info.productVersion = {5, 6, 0, 0};
  info.strings = {{"CompanyName", "Tamo S.L."}, {"ProductName", "Tamo ñ"}, {"Comments", ""}};
  auto back = ReadVersionResource(MakeVersionResource(info));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->fileVersion, info.fileVersion);
  EXPECT_EQ(back->productVersion, info.productVersion);
  info.strings.pop_back();  // empty values are not written
  EXPECT_EQ(back->strings, info.strings);

  EXPECT_EQ(ParseVersionNumber("1.2"), (std::array<std::uint16_t, 4>{1, 2, 0, 0}));
  for (const char* bad : {"", "1.", "1..2", "1.2.3.4.5", "65536", "v1", "1.2 "}) EXPECT_FALSE(ParseVersionNumber(bad)) << bad;
}

TEST(Manifest, ReadsBackEverySetting) {
  for (int level = 0; level < 3; ++level) {
    for (int dpi = 0; dpi < 4; ++dpi) {
      for (CodePage codePage : {CodePage::kSystem, CodePage::kUtf8}) {
        ManifestSettings s{static_cast<ExecutionLevel>(level), static_cast<DpiAwareness>(dpi), codePage};
        auto back = ReadManifest(MakeManifest(s));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->executionLevel, s.executionLevel);
        EXPECT_EQ(back->dpiAwareness, s.dpiAwareness);
        EXPECT_EQ(back->codePage, s.codePage);
      }
    }
  }
}

// The launcher's own manifest asks for no code page; UTF-8 adds the one
// element Windows reads for it.
TEST(Manifest, Utf8AsksForTheActiveCodePage) {
  const char element[] =
      "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>\n"
      "    </windowsSettings>\n";
  EXPECT_EQ(MakeManifest({}).find("activeCodePage"), std::string::npos);
  std::vector<std::uint8_t> own = ReadWholeFile(VANTREL_SOURCE_DIR "/resources/vantrel.manifest");
  EXPECT_EQ(MakeManifest({}), std::string(own.begin(), own.end()));
  ManifestSettings utf8;
  utf8.codePage = CodePage::kUtf8;
  EXPECT_NE(MakeManifest(utf8).find(element), std::string::npos);
}

TEST(Pictures, IconFileSplitsIntoImagesAndGroupAndBack) {
  // Two 1 x 1 bitmap images in one .ico file.
  std::vector<std::uint8_t> image(48, 0);
  image[0] = 40;
  std::vector<std::uint8_t> ico = {0, 0, 1, 0, 2, 0};
  ico.reserve(6 + 2 * 16 + 2 * image.size());
  for (int i = 0; i < 2; ++i) {
    std::uint8_t entry[16] = {1, 1, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 0, 0, 0, 0};
    entry[12] = static_cast<std::uint8_t>(6 + 32 + 48 * i);
    ico.insert(ico.end(), entry, entry + 16);
  }
  ico.insert(ico.end(), image.begin(), image.end());
  ico.insert(ico.end(), image.begin(), image.end());
  std::string problem;
  std::vector<Resource> resources = IconResourcesFromFile(ico, 1, problem);
  ASSERT_EQ(problem, "");
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[2].type.id, kRtGroupIcon);
  EXPECT_EQ(IconFileFromResources(resources, 1), ico);

  ico[2] = 2;  // a cursor file
  EXPECT_TRUE(IconResourcesFromFile(ico, 1, problem).empty());
  EXPECT_EQ(problem, "is not an ICO file");
}

TEST(PeChecksum, IgnoresTheFieldAndHowTheFileIsCut) {
  std::vector<std::uint8_t> bytes(1001);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  auto sum = [&bytes](std::vector<std::size_t> cuts) {
    PeChecksum checksum(64);
    std::size_t at = 0;
    cuts.push_back(bytes.size());
    for (std::size_t cut : cuts) {
      checksum.Add(bytes.data() + at, cut - at);
      at = cut;
    }
    return checksum.Value();
  };
  std::uint32_t whole = sum({});
  // The same bytes cut at odd places (inside the field too), and a different value in the field.
  bytes[64] = 0xAA;
  EXPECT_EQ(sum({3, 3, 65, 66, 67, 500, 999}), whole);
  // Reference: 16-bit words summed with end-around carry, plus the length.
  bytes[64] = bytes[65] = bytes[66] = bytes[67] = 0;
  std::uint32_t reference = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    reference += bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    reference = (reference & 0xFFFF) + (reference >> 16);
  }
  EXPECT_EQ(whole, reference + 1001);
}

TEST(AtomicOutputFile, StreamsFilesPatchesAndLeavesNothingWhenAFileChanged) {
  char pattern[] = "/tmp/vantrel-output-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string content = "0123456789";
  WriteFileAtomically(dir / "source.jar", {{reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}});
  const std::uint8_t head[] = {'h', 'e', 'a', 'd'};

  // A file that is shorter or longer than when it was measured.
  for (std::uint64_t measured : {9u, 11u}) {
    SCOPED_TRACE(measured);
    {
      AtomicOutputFile out(dir / "out.exe");
      out.Write(head, sizeof head);
      try {
        out.Append(dir / "source.jar", measured, [](const std::uint8_t*, std::size_t) {});
        ADD_FAILURE() << "no error";
      } catch (const BuildError& error) {
        EXPECT_EQ(std::string(error.what()), (dir / "source.jar").string() + ": changed while it was embedded");
      }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  }

  std::string seen;
  AtomicOutputFile out(dir / "out.exe");
  out.Write(head, sizeof head);
  out.Append(dir / "source.jar", content.size(),
             [&seen](const std::uint8_t* data, std::size_t size) { seen.append(reinterpret_cast<const char*>(data), size); });
  const std::uint8_t patch[] = {'H', 'E'};
  out.Overwrite(0, patch, sizeof patch);
  out.Commit();
  EXPECT_EQ(seen, content);
  std::vector<std::uint8_t> written = ReadWholeFile(dir / "out.exe");
  EXPECT_EQ(std::string(written.begin(), written.end()), "HEad" + content);
  std::filesystem::remove_all(dir);
}

// Inputs fuzzing found, each once accepted and written back different or far
// larger: a bitmap whose colour table claims two billion colours, and an
// icon group listing one image many times.
TEST(Pictures, WhatCannotBeExtractedAsItWasReadIsRefused) {
  const std::uint8_t bitmap[] = {
      'B',  'M',  0x42, 0, 0, 0, 0, 0, 0, 0, 0x3E, 0, 0, 0,                      // file header, pixels at 62
      0x28, 0,    0,    0, 1, 0, 0, 0, 1, 0, 0,    0, 1, 0, 1, 0, 0, 0, 0, 0,  // 1 x 1, 1 bit
      4,    0,    0,    0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,                  // image size, resolution
      2,    0,    0,    0x7D, 0,    0,    0,    0,                          // 2,097,152,002 colours
      0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0,                          // two colours at 54
      0x80, 0,    0,    0};                                                     // one row at 62
  std::string problem;
  EXPECT_TRUE(BitmapResourceFromFile(std::vector<std::uint8_t>(bitmap, bitmap + sizeof bitmap), problem).empty());
  EXPECT_EQ(problem, "is not a usable BMP picture (its colour table does not fit before its pixels)");

  std::vector<std::uint8_t> fine(bitmap, bitmap + sizeof bitmap);
  fine[46] = 2;
  fine[49] = 0;  // two colours: the table ends at 62
  std::vector<std::uint8_t> resource = BitmapResourceFromFile(fine, problem);
  ASSERT_EQ(problem, "");
  EXPECT_EQ(BitmapFileFromResource(resource), fine);

  Resource image;
  image.type = ResourceKey::Number(kRtIcon);
  image.name = ResourceKey::Number(1);
  image.data.assign(4000, 0);
  Resource group;
  group.type = ResourceKey::Number(kRtGroupIcon);
  group.name = ResourceKey::Number(1);
  group.data = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 32, 0, 0xA0, 0x0F, 0, 0, 1, 0};
  EXPECT_EQ(IconFileFromResources({image, group}, 1).size(), 6u + 16u + 4000u);
  group.data[4] = 2;  // the same image listed twice
  group.data.insert(group.data.end(), group.data.begin() + 6, group.data.begin() + 20);
  EXPECT_TRUE(IconFileFromResources({image, group}, 1).empty());
}

// Every length the formats store in 16 bits: what fits is written, what
// does not is refused instead of being written cut.
TEST(SixteenBitLengths, ValuesBeyondThemAreRefused) {
  VersionInfo info;
  info.strings = {{"Comments", std::string(30000, 'c')}};
  auto back = ReadVersionResource(MakeVersionResource(info));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->strings.at(0).second, std::string(30000, 'c'));
  info.strings = {{"Comments", std::string(40000, 'c')}};
  EXPECT_THROW(MakeVersionResource(info), BuildError);
  info.strings = {{"Comments", std::string(20000, 'c')}, {"ProductName", std::string(20000, 'p')}};
  EXPECT_THROW(MakeVersionResource(info), BuildError);

  StringTable table = {{1, std::string(65535, 's')}};
  EXPECT_EQ(ReadStringTable(MakeStringTableResources(table), "x.exe"), table);
  table[1] += 's';
  EXPECT_THROW(MakeStringTableResources(table), BuildError);
}

// Configuration files on which the TOML library reached undefined behaviour
// (found by fuzzing, kept in the fuzz corpus): each ends in a BuildError.
TEST(ConfigurationFile, InputTheTomlLibraryMisreadsEndsInAnError) {
  const std::filesystem::path corpus = std::filesystem::path(VANTREL_SOURCE_DIR) / "tests/fuzz/corpus/configuration";
  for (const char* name : {"non-ascii-key.toml", "header.toml", "line-ending-backslash.toml", "value-then-quotes.toml",
                           "presentation-form.toml"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ReadConfigurationFile(corpus / name), BuildError);
  }
}

// Each end of every range of characters on which the TOML library reaches
// that point: inside a value and a comment they come through unchanged, in
// a key's place they end in a BuildError (the sanitizer build stops at the
// library's unreachable point instead).
TEST(ConfigurationFile, CharactersTheTomlLibraryStumblesOnComeThroughValues) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vantrel-awkward-" + std::to_string(getpid()) + ".toml");
  auto write = [&](const std::string& text) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  };
  // U+00A1, U+0499, U+2C5E, U+2FFF, U+3001, U+3057, U+FB26, U+FB3F, U+FEFE in UTF-8.
  for (const char* c : {"\xC2\xA1", "\xD2\x99", "\xE2\xB1\x9E", "\xE2\xBF\xBF", "\xE3\x80\x81", "\xE3\x81\x97",
                        "\xEF\xAC\xA6", "\xEF\xAC\xBF", "\xEF\xBB\xBE"}) {
    SCOPED_TRACE(c);
    write(std::string("main-class = \"a.Main\" # ") + c + "\n[version]\ncomments = \"" + c + c + "\"\n");
    LauncherConfiguration configuration = ReadConfigurationFile(file);
    std::string comments = "(none)";
    for (const auto& [name, value] : configuration.version.strings) {
      if (name == "Comments") comments = value;
    }
    EXPECT_EQ(comments, std::string(c) + c);
    write(std::string("main-class = \"a.Main\"\n") + c + " = 1\n");
    EXPECT_THROW(ReadConfigurationFile(file), BuildError);
  }
  std::filesystem::remove(file);
}

// NTFS upper-cases each UTF-16 unit with its own table before it compares
// names; letters of one case pair give one key, all others stay apart.
TEST(FileNameCase, SpellingsNtfsTakesAsOneNameGiveOneKey) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"App.JAR", "app.jar", true},
      {"\xC3\x84.jar", "\xC3\xA4.jar", true},                      // Ä, ä
      {"\xC3\xBF", "\xC5\xB8", true},                              // ÿ, Ÿ
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x82\xC3\x93" "D\xC5\xB9", true},  // Łódź, łÓDŹ
      {"\xC3\xA7\xC4\x9F\xC4\xB1", "\xC3\x87\xC4\x9E\xC4\xB1", true},        // çğı, ÇĞı
      {"\xCE\xA3\xCE\xAC", "\xCF\x82\xCE\x86", true},              // Σά, ςΆ (final sigma)
      {"\xD0\x81\xD0\xB6", "\xD1\x91\xD0\x96", true},              // Ёж, ёЖ
      {"\xD2\x90", "\xD2\x91", true},                              // Ґ, ґ
      {"\xD5\x80", "\xD5\xB0", true},                              // Հ, հ
      {"\xE1\xBA\xA0", "\xE1\xBA\xA1", true},                      // Ạ, ạ
      {"\xEF\xBC\xA1", "\xEF\xBD\x81", true},                      // Ａ, ａ
      {"\xC3\x9F", "ss", false},                                   // ß has no upper case of its own
      {"\xC4\xB0", "i", false},                                    // İ
      {"a\xC3\x97", "a\xC3\xB7", false},                           // × and ÷ are no letters
      {"\xE4\xB8\xAD", "\xE4\xB8\xAE", false},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false},             // beyond U+FFFF: unit by unit, no case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameCaseKey(c.a) == FileNameCaseKey(c.b), c.same) << c.a << " " << c.b;
  }
  // Upper-case letters are their own key.
  for (char16_t unit = 0; unit < 0xD800; ++unit) {
    char16_t upper = UpcaseUnit(unit);
    ASSERT_EQ(UpcaseUnit(upper), upper) << static_cast<unsigned>(unit);
  }
}

// Without /proc the builder finds itself as a POSIX shell found it: a path
// with a slash as it is, a bare name on PATH; links resolved either way.
TEST(ThisExecutable, CommandsAreFoundOnThePathAndLinksResolved) {
  char pattern[] = "/tmp/vantrel-self-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directories(dir / "usr/bin");
  std::filesystem::create_directories(dir / "opt/vantrel/bin");
  std::filesystem::create_directories(dir / "empty");
  const std::filesystem::path real = dir / "opt/vantrel/bin/vantrel-build";
  WriteFileAtomically(real, {{reinterpret_cast<const std::uint8_t*>("#!"), 2}});
  std::filesystem::permissions(real, std::filesystem::perms::owner_all);
  std::filesystem::create_symlink("../../opt/vantrel/bin/vantrel-build", dir / "usr/bin/vantrel-build");
  WriteFileAtomically(dir / "empty/vantrel-build", {{reinterpret_cast<const std::uint8_t*>("#!"), 2}});  // not executable
  const std::string path = (dir / "nowhere").string() + ":" + (dir / "empty").string() + ":" + (dir / "usr/bin").string();
  EXPECT_EQ(ExecutableFromCommand("vantrel-build", path.c_str()), real);
  EXPECT_EQ(ExecutableFromCommand((dir / "usr/bin/vantrel-build").string(), nullptr), real);
  EXPECT_EQ(ExecutableFromCommand("vantrel-build", (dir / "empty").string().c_str()), std::filesystem::path());
  EXPECT_EQ(ExecutableFromCommand("vantrel-build", nullptr), std::filesystem::path());
  std::filesystem::remove_all(dir);
}

// A resource has no file header: Windows reads the pixels right after the
// colour table, so bytes a file holds between the two (a colour profile)
// are left out and the pixels stored right after it.
TEST(Pictures, BytesBetweenTheColourTableAndThePixelsAreLeftOut) {
  std::vector<std::uint8_t> file = {
      'B',  'M',  0, 0, 0, 0, 0, 0, 0, 0, 0x4E, 0, 0, 0,                      // pixels at 78
      0x28, 0,    0, 0, 1, 0, 0, 0, 1, 0, 0,    0, 1, 0, 1, 0, 0, 0, 0, 0,  // 1 x 1, 1 bit
      4,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 2, 0, 0, 0, 0, 0, 0, 0,  // two colours
      0,    0,    0, 0, 0xFF, 0xFF, 0xFF, 0,                                // the table, ending at 62
      'g', 'a', 'p', ' ', 'o', 'f', ' ', 's', 'i', 'x', 't', 'e', 'e', 'n', '!', '!',
      0x80, 0,    0, 0};                                                       // one row
  file[2] = static_cast<std::uint8_t>(file.size());
  std::string problem;
  std::vector<std::uint8_t> resource = BitmapResourceFromFile(file, problem);
  ASSERT_EQ(problem, "");
  std::vector<std::uint8_t> expected(file.begin() + 14, file.begin() + 62);
  expected.insert(expected.end(), {0x80, 0, 0, 0});
  EXPECT_EQ(resource, expected);
  // Extracted, the file has its pixels where its header says.
  std::vector<std::uint8_t> extracted = BitmapFileFromResource(resource);
  EXPECT_EQ(ReadU32(extracted.data() + 10), 62u);
  EXPECT_EQ(BitmapResourceFromFile(extracted, problem), resource);
}

// Any well-formed manifest gives its settings, as Windows reads them; text
// that is not one gives none.
TEST(Manifest, SettingsAreReadFromManifestsOfAnyLayout) {
  struct Case {
    const char* text;
    ExecutionLevel level;
    DpiAwareness dpi;
    CodePage codePage;
  };
  const Case cases[] = {
      {"<assembly/>", ExecutionLevel::kAsInvoker, DpiAwareness::kUnaware, CodePage::kSystem},
      {"<?xml version=\"1.0\"?><a:assembly xmlns:a=\"urn:x\"><a:trustInfo><a:requestedExecutionLevel "
       "level=\"requireAdministrator\"/></a:trustInfo></a:assembly>",
       ExecutionLevel::kRequireAdministrator, DpiAwareness::kUnaware, CodePage::kSystem},
      {"<assembly><!-- <activeCodePage>UTF-8</activeCodePage> --><dpiAware>true/pm</dpiAware></assembly>",
       ExecutionLevel::kAsInvoker, DpiAwareness::kPerMonitor, CodePage::kSystem},
      {"<assembly><dpiAwareness>Bogus, System</dpiAwareness><dpiAware>false</dpiAware>"
       "<activeCodePage> UTF-8 </activeCodePage></assembly>",
       ExecutionLevel::kAsInvoker, DpiAwareness::kSystem, CodePage::kUtf8},
      {"<assembly><activeCodePage>Legacy</activeCodePage></assembly>", ExecutionLevel::kAsInvoker,
       DpiAwareness::kUnaware, CodePage::kSystem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto settings = ReadManifest(c.text);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->executionLevel, c.level);
    EXPECT_EQ(settings->dpiAwareness, c.dpi);
    EXPECT_EQ(settings->codePage, c.codePage);
  }
  for (const char* broken : {"", "not xml", "<assembly>", "<assembly></application>", "<assembly/><assembly/>",
                             "<application/>", "<assembly><!-- open</assembly>", "<assembly/> trailing"}) {
    EXPECT_FALSE(ReadManifest(broken)) << broken;
  }
}
