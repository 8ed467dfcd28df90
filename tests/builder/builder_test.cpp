// End-to-end tests of vantrel-build: the real command line against stand-in
// launchers linked with the launcher's own resource scripts.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/builder/builder_fixture.h"
#include "tools/builder/file_io.h"
#include "tools/builder/pe_image.h"

namespace {

// Little-endian fields of a launcher's bytes, for crafting hostile copies.
std::uint32_t Get32(const std::string& b, std::size_t at) {
  // Assembles four bytes starting at `at`, lowest first. Each byte passes through unsigned char so
  // that a byte such as 0xF0 is not sign-extended from char. The top byte is widened to 32 bits
  // before its shift, so bit 31 is set in an unsigned type rather than in an int. For bytes 78 56
  // 34 12 the result is 0x12345678. `at + 3` must lie inside `b`.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                                    static_cast<unsigned char>(b[at + 2]) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}
// Writes `v` lowest byte first, the inverse of Get32, overwriting four bytes in place. The
// string's size does not change, so `at + 3` must already lie inside it.
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Where the structures of a PE32 launcher lie in its file.
struct Layout {
  // Offset in the file: the start of the optional header plus SizeOfOptionalHeader, read from the
  // file header.
  std::size_t sectionTable;   // first 40-byte section header
  // Offset of the third data directory entry of a PE32 optional header. Its first four bytes are
  // the resource table's RVA and its next four are the table's size.
  std::size_t resourceEntry;  // the resource data directory entry (RVA, size)
  // A file offset, not an RVA: the raw data pointer of the section holding the resource RVA, plus
  // that RVA's distance into the section.
  std::size_t root;           // the root resource directory
  // Relative to `root`, as the language-level entry stores it; add `root` to reach the data entry
  // in the file.
  std::size_t firstDataEntry; // the data entry of the first resource, from the root
};

// Follows the PE headers with the fixed offsets of the PE32 format, the one the i686 base uses.
// e_lfanew sits at 0x3C and is followed by the 4-byte signature and a 20-byte file header. The
// data directories start 96 bytes into the optional header. It reads the unmodified base, whose
// headers are taken as they stand.
Layout LayoutOf(const std::string& b) {
  Layout l;
  // e_lfanew points at the PE signature; the file header begins 4 bytes after it.
  std::size_t fileHeader = Get32(b, 0x3C) + 4;
  std::size_t optional = fileHeader + 20;
  // SizeOfOptionalHeader is the 16-bit field at offset 16 of the file header. The mask drops the
  // two bytes read past it, which belong to the Characteristics field.
  l.sectionTable = optional + (Get32(b, fileHeader + 16) & 0xFFFF);
  // 96 bytes of PE32 fields precede the data directories, which are 8 bytes each, and the resource
  // table is directory index 2.
  l.resourceEntry = optional + 96 + 2 * 8;
  std::uint32_t rva = Get32(b, l.resourceEntry);
  // NumberOfSections is the 16-bit field at file-header offset 2, and each section header is 40
  // bytes.
  for (std::size_t s = l.sectionTable; s < l.sectionTable + 40 * (Get32(b, fileHeader + 2) & 0xFFFF); s += 40) {
    std::uint32_t address = Get32(b, s + 12);
    // In a section header, VirtualAddress lies at +12, SizeOfRawData at +16 and PointerToRawData
    // at +20. Example: RVA 0x5000 in a section at 0x4000 whose raw data starts at 0x3000 gives a
    // root at 0x3000 + 0x1000 = 0x4000.
    if (rva >= address && rva < address + Get32(b, s + 16)) l.root = Get32(b, s + 20) + (rva - address);
  }
  // Type, name, language: the first entry of each level.
  std::size_t table = l.root;
  // A resource directory table is a 16-byte header followed by 8-byte entries, so the first
  // entry's second word lies at +20. At the type and name levels, its high bit flags a
  // subdirectory and the low 31 bits give that table's offset from the root. At the language
  // level, the word is the data entry's offset and is kept as it is.
  for (int level = 0; level < 3; ++level) {
    std::uint32_t target = Get32(b, table + 16 + 4);
    if (level < 2) table = l.root + (target & 0x7FFFFFFF);
    else l.firstDataEntry = target;
  }
  return l;
}

// Builds the example configuration for each architecture and compares every resource, index by
// index, with a reference launcher of the same architecture. The count must match, as must the
// type, name and language at each index, and the bytes of every resource other than RT_VERSION.
TEST_F(BuilderTest, TamoExampleCarriesTheResourcesOfTheReferenceLauncher) {
  for (const char* arch : kArchitectures) {
    SCOPED_TRACE(arch);
    Result r = Build(Base(arch), kSource / "examples/tamo/tamo.toml", dir_ / "tamo.exe");
    ASSERT_EQ(r.code, 0) << r.err;
    // A clean build writes nothing at all, no output and no warning.
    EXPECT_EQ(r.out + r.err, "");
    // ReadResources gives vectors that are compared position by position, so both images must list
    // their resources in the same order.
    PeImage built(ReadWholeFile(dir_ / "tamo.exe"), "tamo.exe");
    PeImage reference(ReadWholeFile(kFixtures / (std::string("launcher-") + arch + ".exe")), "reference");
    // Only the x86_64 base may give a 64-bit (PE32+) image.
    EXPECT_EQ(built.Is64(), std::string(arch) == "x86_64");
    std::vector<Resource> a = built.ReadResources(), b = reference.ReadResources();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].type, b[i].type);
      EXPECT_EQ(a[i].name, b[i].name);
      EXPECT_EQ(a[i].language, b[i].language);
      // Only the version information is the application's own.
      if (a[i].type.id != kRtVersion) {
        // A failure names the resource by its numeric type and name ids.
        EXPECT_EQ(a[i].data, b[i].data) << "type " << a[i].type.id << " name " << a[i].name.id;
      }
    }
  }
}

// Round trip of a configuration that sets something in every part. It builds, prints, and builds
// from the printout, and the two builds must be byte-identical. Printing the second build must
// then give the same TOML text again.
TEST_F(BuilderTest, PrintThenBuildGivesTheSameBytesForEveryPart) {
  fs::path toml = WriteRichConfiguration();
  for (const char* arch : kArchitectures) {
    SCOPED_TRACE(arch);
    fs::path first = dir_ / (std::string(arch) + "-1.exe");
    Result r = Build(Base(arch), toml, first);
    ASSERT_EQ(r.code, 0) << r.err;

    // PrintTo writes the archives, splash bitmap and icon beside the saved app.toml, so the
    // printed configuration can refer to them by plain file names.
    fs::path printed = PrintTo(first, dir_ / (std::string(arch) + "-print1"));
    fs::path second = dir_ / (std::string(arch) + "-2.exe");
    ASSERT_EQ(Build(Base(arch), printed, second).code, 0);
    EXPECT_EQ(Slurp(first), Slurp(second));
    // Comparing the two printouts shows that the printed form is stable, not merely rebuildable.
    EXPECT_EQ(Slurp(PrintTo(second, dir_ / (std::string(arch) + "-print2"))), Slurp(printed));

    // The archives come back with their names, contents and times.
    EXPECT_EQ(Slurp(printed.parent_path() / "app.jar"), Slurp(dir_ / "src/lib/app.jar"));
    // Only base names come back: "lib/app.jar" in the source configuration is extracted as
    // app.jar, and extra.ZIP keeps its upper-case suffix.
    EXPECT_EQ(Slurp(printed.parent_path() / "extra.ZIP"), Slurp(dir_ / "src/extra.ZIP"));
    // The fixture gives app.jar a last-write time with a fractional second. Equality shows that
    // the time is stored and restored, not taken from the moment of extraction.
    EXPECT_EQ(LastWriteTime(printed.parent_path() / "app.jar"), LastWriteTime(dir_ / "src/lib/app.jar"));
    EXPECT_EQ(Slurp(printed.parent_path() / "splash.bmp"), Slurp(kSource / "resources/splash.bmp"));
    // The icon comes back as icon.ico, although the configuration named it app.ico.
    EXPECT_EQ(Slurp(printed.parent_path() / "icon.ico"), Slurp(kSource / "resources/vantrel.ico"));

    // Reconfiguring a configured launcher is the same as configuring the base.
    fs::path third = dir_ / (std::string(arch) + "-3.exe");
    // `first` is already configured, so rebuilding it from its own printout must reproduce it
    // exactly: nothing of an old configuration may carry over into the new one.
    ASSERT_EQ(Build(first, printed, third).code, 0);
    EXPECT_EQ(Slurp(first), Slurp(third));
  }
  // Only the i686 printout is checked line by line.
  std::string text = Slurp(dir_ / "i686-print1/app.toml");
  // Several lines differ from the input. stderr-mode = 0 prints as "unchanged", and
  // file-description, absent from the input, prints as the product name. interactive prints as
  // false, archive paths lose their directory, and quotes inside jvm-options come back as \".
  for (const char* line : {"main-class = \"com.example.app.Main\"\n", "priority = \"idle\"\n", "stdout-mode = \"file\"\n",
                           "stderr-mode = \"unchanged\"\n", "files = [\"app.jar\", \"extra.ZIP\"]\n",
                           "extraction = \"subdirectory\"\n", "title = \"Starting…\"\n",
                           "class-not-found = \"Clase «%s» no encontrada: 100%% seguro\\nsegunda línea\"\n",
                           "jvm-options = \"-Xmx512m -Dname=\\\"a b\\\"\"\n",
                           "java9-options = \"--add-opens=java.base/java.lang=ALL-UNNAMED \\\"-Dname=c d\\\"\"\n",
                           "jvm-max-version = \"11.0\"\n", "file-version = \"2.5\"\n",
                           "product-name = \"Example ✓\"\n", "file-description = \"Example ✓\"\n",
                           "execution-level = \"requireAdministrator\"\n", "dpi-awareness = \"system\"\n",
                           "manual-start = true\n", "interactive = false\n", "on-second-start = \"forward\"\n",
                           "forward-method = \"com.example.app.Main.secondStart\"\n",
                           "instance-id = \"Example.App Ünïcode\"\n", "app-user-model-id = \"Example.App.Ünïcode\"\n",
                           "argument-rules = \"classic\"\n",
                           "max-heap-percent = 40\n", "initial-heap-percent = 100\n", "max-heap-32bit-mb = 900\n"}) {
    // Each expected line carries its newline, so a value that is only a prefix of a longer one
    // does not count as found.
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// Two builds of the same input must give identical bytes, so nothing that changes between runs may
// enter the output.
TEST_F(BuilderTest, OutputIsReproducibleAndDefaultsAreDocumentedValues) {
  Spit(dir_ / "min.toml", "main-class = \"Main\"\n");
  ASSERT_EQ(Build(Base("i686"), dir_ / "min.toml", dir_ / "a.exe").code, 0);
  ASSERT_EQ(Build(Base("i686"), dir_ / "min.toml", dir_ / "b.exe").code, 0);
  EXPECT_EQ(Slurp(dir_ / "a.exe"), Slurp(dir_ / "b.exe"));
  // The relative name a.exe resolves in the test directory, where Shell runs every command.
  Result r = Builder("--print a.exe");
  ASSERT_EQ(r.code, 0) << r.err;
  // Defaults of a configuration that sets only main-class. product-name falls back to the part of
  // main-class after its last dot, here the whole of "Main".
  for (const char* line : {"priority = \"normal\"\n", "stdout-mode = \"captured\"\n", "jni-version = \"0x00010006\"\n",
                           "allow-multiple-instances = false\n", "on-second-start = \"message\"\n", "forward-method = \"\"\n",
                           "instance-id = \"\"\n", "app-user-model-id = \"\"\n", "argument-rules = \"windows\"\n",
                           "extraction = \"temp\"\n", "max-heap-percent = 0\n", "max-heap-32bit-mb = 1280\n",
                           "class-not-found = \"Class not found: %s\"\n", "product-name = \"Main\"\n",
                           "file-version = \"1.0.0.0\"\n", "dpi-awareness = \"per-monitor-v2\"\n",
                           "code-page = \"utf-8\"\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  // No embedded files: nothing is listed, nothing needs extracting.
  EXPECT_EQ(r.out.find("# embedded"), std::string::npos);
  // Without embedded files there is nothing a bare --print leaves out, so standard error stays
  // empty.
  EXPECT_EQ(r.err, "");
}

TEST_F(BuilderTest, PrintWithoutExtractSaysWhatTheTomlLeavesOut) {
  struct Case {
    fs::path toml;
    const char* left;
  };
  // WriteRichConfiguration runs while the array is built, so its files exist before the first
  // case. The example has a splash bitmap and an icon but no archives; the rich configuration has
  // all three kinds, listed with commas and a final "and".
  const Case cases[] = {
      {kSource / "examples/tamo/tamo.toml", "splash bitmap and icon are"},
      {WriteRichConfiguration(), "archives, splash bitmap and icon are"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    // Each case overwrites app.exe in the test directory.
    ASSERT_EQ(Build(Base("i686"), c.toml, dir_ / "app.exe").code, 0);
    Result r = Builder("--print app.exe");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, std::string("vantrel-build: app.exe: the embedded ") + c.left +
                         " not reproduced without --extract DIR\n");
    // With --extract, the same launcher prints with nothing on standard error.
    EXPECT_EQ(Builder("--print app.exe --extract out").err, "");
  }
  // The TOML printed without --extract still builds (the splash of the example is off).
  ASSERT_EQ(Build(Base("i686"), kSource / "examples/tamo/tamo.toml", dir_ / "app.exe").code, 0);
  // Only standard output is saved, so the TOML names no splash bitmap or icon file. It still
  // builds because a bitmap is required only when the splash is shown.
  Spit(dir_ / "printed.toml", Builder("--print app.exe").out);
  Result rebuilt = Build(Base("i686"), dir_ / "printed.toml", dir_ / "again.exe");
  EXPECT_EQ(rebuilt.code, 0) << rebuilt.err;
}

// Every refusal must exit with status 1, write exactly one message line naming file, line and key,
// print nothing on standard output, and leave no out.exe.
TEST_F(BuilderTest, BadInputIsRefusedWithItsFileLineAndKeyAndNoOutput) {
  // The files written here are the ones the cases refer to; their number matters at the end, where
  // only they and app.toml may remain.
  Spit(dir_ / "notes.txt", "not an archive");
  Spit(dir_ / "a;b.jar", "PK");
  Spit(dir_ / "fake.bmp", "GIF89a and more bytes than a header needs, to be sure of it......");
  // Six bytes that start the way an ICO header does but are not a valid one.
  Spit(dir_ / "fake.ico", "\0\0\2\0\1\0");
  // An icon whose image lies far past the end of the file.
  Spit(dir_ / "far.ico", std::string("\0\0\1\0\1\0\1\1\0\0\1\0\x20\0\x28\0\0\0\xF0\xFF\xFF\x7F", 22));
  // A bitmap whose header claims 2^31 - 1 by 2^31 pixels.
  std::string huge = std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0", 14) +
                     std::string("\x28\0\0\0\xFF\xFF\xFF\x7F\0\0\0\x80\1\0\x20\0", 16) + std::string(28, '\0');
  Spit(dir_ / "huge.bmp", huge);
  struct Case {
    const char* toml;
    const char* message;  // after "vantrel-build: "; {} stands for the test directory
  };
  const Case cases[] = {
      {"main-class = \"a.Main\"\ncolour = 1\n", "{}/app.toml:2: colour: unknown key"},
      {"main-class = \"a.Main\"\n[service]\nnmae = \"x\"\n",
       "{}/app.toml:3: service.nmae: unknown key, did you mean service.name?"},
      {"main-class = \"a.Main\"\nservice = 1\n", "{}/app.toml:2: service: must be a table ([service])"},
      {"main-class = \"a.Main\"\nallow-multiple-instances = \"no\"\n",
       "{}/app.toml:2: allow-multiple-instances: must be true or false"},
      {"main-class = \"a.Main\"\nmax-heap-percent = 101\n", "{}/app.toml:2: max-heap-percent: must be from 0 to 100"},
      {"main-class = \"a.Main\"\ninitial-heap-percent = 12.5\n",
       "{}/app.toml:2: initial-heap-percent: must be an integer"},
      {"main-class = \"a.Main\"\non-second-start = \"restore\"\n",
       "{}/app.toml:2: on-second-start: must be one of \"message\", \"activate\", \"forward\""},
      {"main-class = \"a.Main\"\nargument-rules = \"posix\"\n",
       "{}/app.toml:2: argument-rules: must be one of \"classic\", \"windows\""},
      {"main-class = \"com.1x.Main\"\n", "{}/app.toml:1: main-class: \"com.1x.Main\" is not a valid Java class name"},
      {"class-path = \"a.jar\"\n", "{}/app.toml:1: main-class: is required"},
      {"main-module = \"\"\n", "{}/app.toml:1: main-class: is required (or a main-module)"},
      {"main-module = \"com.example.app/\"\n",
       "{}/app.toml:1: main-module: must be a module name, optionally followed by \"/\" and its main class, such as "
       "\"com.example.app\" or \"com.example.app/com.example.app.Main\""},
      {"main-class = \"a.Main\"\nmain-module = \"com..app\"\n",
       "{}/app.toml:2: main-module: must be a module name, optionally followed by \"/\" and its main class, such as "
       "\"com.example.app\" or \"com.example.app/com.example.app.Main\""},
      {"main-module = \"app/com.1x.Main\"\n",
       "{}/app.toml:1: main-module: must be a module name, optionally followed by \"/\" and its main class, such as "
       "\"com.example.app\" or \"com.example.app/com.example.app.Main\""},
      {"main-class = \"a.Main\"\n[archives]\nfiles = [\"missing.jar\"]\n",
       "{}/app.toml:3: archives.files: no such file: {}/missing.jar"},
      {"main-class = \"a.Main\"\n[archives]\nfiles = [\"notes.txt\"]\n",
       "{}/app.toml:3: archives.files: notes.txt is not a .jar or .zip file"},
      // A ';' would split the launcher's class path.
      {"main-class = \"a.Main\"\n[archives]\nfiles = [\"a;b.jar\"]\n",
       "{}/app.toml:3: archives.files: a;b.jar is not a name the launcher can extract"},
      {"main-class = \"a.Main\"\n[splash]\nbitmap = \"fake.bmp\"\n",
       "{}/app.toml:3: splash.bitmap: {}/fake.bmp is not a BMP file"},
      {"main-class = \"a.Main\"\n[splash]\nseconds = 2\n",
       "{}/app.toml:2: splash.bitmap: is required when the splash is shown (seconds or wait-for-window)"},
      {"main-class = \"a.Main\"\nicon = \"fake.ico\"\n", "{}/app.toml:2: icon: {}/fake.ico is not an ICO file"},
      {"main-class = \"a.Main\"\nicon = \"far.ico\"\n", "{}/app.toml:2: icon: {}/far.ico is a truncated ICO file (image 1)"},
      {"main-class = \"a.Main\"\n[splash]\nbitmap = \"huge.bmp\"\n",
       "{}/app.toml:3: splash.bitmap: {}/huge.bmp is a truncated BMP file"},
      {"main-class = \"a.Main\"\n[messages]\nclass-not-found = \"クラス %s\"\n[manifest]\ncode-page = \"system\"\n",
       "{}/app.toml:3: messages.class-not-found: Windows-1252 cannot represent \"ク\" (U+30AF)"},
      {"main-class = \"a.Main\"\n[manifest]\ncode-page = \"UTF8\"\n",
       "{}/app.toml:3: manifest.code-page: must be \"utf-8\" or \"system\""},
      {"main-class = \"a.Main\"\n[messages]\nclass-not-found = \"%d\"\n",
       "{}/app.toml:3: messages.class-not-found: may hold only one %s (write %% for a percent sign)"},
      {"main-class = \"a.Main\"\n[messages]\nalready-running = \"%s runs\"\n",
       "{}/app.toml:3: messages.already-running: takes no argument: it may not hold % conversions (write %% for a "
       "percent sign)"},
      {"main-class = \"a.Main\"\nstdout-mode = \"loud\"\n",
       "{}/app.toml:2: stdout-mode: must be one of \"unchanged\", \"file\", \"captured\""},
      {"main-class = \"a.Main\"\njvm-search-order = \"01569\"\n",
       "{}/app.toml:2: jvm-search-order: must list search steps from \"0\" to \"8\", each at most once"},
      {"main-class = \"a.Main\"\njvm-search-order = \"0110\"\n",
       "{}/app.toml:2: jvm-search-order: must list search steps from \"0\" to \"8\", each at most once"},
      {"main-class = \"a.Main\"\njvm-max-version = \"17+\"\n",
       "{}/app.toml:2: jvm-max-version: must be a Java version, numbers separated by dots, such as \"17\" or \"1.8\""},
      {"main-class = \"a.Main\"\njvm-max-version = \"1..8\"\n",
       "{}/app.toml:2: jvm-max-version: must be a Java version, numbers separated by dots, such as \"17\" or \"1.8\""},
      {"main-class = \"a.Main\"\njvm-max-version = \".17\"\n",
       "{}/app.toml:2: jvm-max-version: must be a Java version, numbers separated by dots, such as \"17\" or \"1.8\""},
      {"main-class = \"a.Main\"\njvm-max-version = \"jdk-17\"\n",
       "{}/app.toml:2: jvm-max-version: must be a Java version, numbers separated by dots, such as \"17\" or \"1.8\""},
      {"main-class = \"a.Main\"\n[version]\nfile-version = \"1.x\"\n",
       "{}/app.toml:3: version.file-version: must be one to four numbers from 0 to 65535 separated by dots"},
      // Input on which the TOML library itself misbehaves: refused as any
      // other error, the characters in the message as they were written.
      {"main-class = \"a.Main\"\na\xC2\xA1 = 1\n",
       "{}/app.toml:2: Error while parsing key-value pair: expected '=', saw '\xC2\xA1'"},
      {"main-class = \"a.Main\"\n\xC3\xA9 = 1\n",
       "{}/app.toml:2: Error while parsing root table: expected keys, tables, whitespace or comments, saw '\xC3\xA9'"},
      {"main-class = \"a.Main\"\nx = \"\xF3\xB0\x80\x80\"\n",
       "{}/app.toml:2: holds U+F0000, one of the private-use characters U+F0000 to U+F0BCA, which a configuration cannot "
       "hold"},
      {"main-class = \"a.Main\"\n[+a]\n", "{}/app.toml:2: a table header must name a table (a bare key or a quoted one)"},
      {"main-class = \"a.Main\"\n[[[a]]]\n", "{}/app.toml:2: a table header must name a table (a bare key or a quoted one)"},
  };
  // app.toml is rewritten for each case, and out.exe must be absent after every one of them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    Spit(dir_ / "app.toml", c.toml);
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
    std::string expected = std::string("vantrel-build: ") + c.message + "\n";
    // Each "{}" is replaced by the test directory, the same substitution InDirectory makes.
    for (std::size_t at; (at = expected.find("{}")) != std::string::npos;) expected.replace(at, 2, dir_.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
  }
  // A syntax error is reported at its line by the TOML parser.
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\nclass-path = \n");
  // The wording of a syntax error is the TOML parser's own, so only the prefix with file and line
  // is checked.
  Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  EXPECT_EQ(r.code, 1);
  // rfind(prefix, 0) == 0 tests that the message starts with the prefix.
  EXPECT_EQ(r.err.rfind("vantrel-build: " + (dir_ / "app.toml").string() + ":2: ", 0), 0u) << r.err;
  // Only the files the test made are left: no output, no temporary file.
  std::size_t count = 0;
  // Counts every entry in the directory. The seven expected are notes.txt, a;b.jar, fake.bmp,
  // fake.ico, far.ico, huge.bmp and app.toml, so any output or temporary file would raise the
  // count.
  for (const auto& entry : fs::directory_iterator(dir_)) count += entry.path().filename() != "" ? 1 : 0;
  EXPECT_EQ(count, 7u);
}

// Input that breaks a check of the TOML library itself (its assertions,
// which an optimised build would take for granted) is one error at the line
// the parser had reached, in every build of the builder. A table header that
// does not start like a key is refused earlier, with a better message, also
// after a byte-order mark. Files of the fuzz corpus are inputs that fuzzing
// found: those named library-check-* break !is_value_terminator(*cp) in the
// parser's value reading (from an array); the byte-order-mark ones broke
// is_bare_key_character(*cp) || is_string_delimiter(*cp) in its key reading.
TEST_F(BuilderTest, InputBreakingATomlLibraryCheckIsOneError) {
  // Fuzz corpus files are read from the source tree when the test runs.
  const fs::path corpus = kSource / "tests/fuzz/corpus/configuration";
  // The line number is appended per case: it is the line the parser had reached.
  const std::string unreadable = "{}/app.toml: the configuration cannot be read near line ";
  const std::string badHeader = "{}/app.toml:1: a table header must name a table (a bare key or a quoted one)";
  struct Case {
    std::string toml;
    std::string message;  // after "vantrel-build: "; {} stands for the test directory
  };
  const Case cases[] = {
      {"a = [}\n", unreadable + "1"},
      {"main-class = \"a.Main\"\n\n# an array\nb = [ 1, }\n", unreadable + "4"},
      {"[+a]\n", badHeader},
      {"[[[\n", badHeader},
      {"\xEF\xBB\xBF [+a]\n", badHeader},
      {Slurp(corpus / "library-check-value-terminator-in-array.toml"), unreadable + "1"},
      {Slurp(corpus / "library-check-value-terminator-in-nested-arrays.toml"), unreadable + "1"},
      {Slurp(corpus / "library-check-value-terminator-in-deep-arrays.toml"), unreadable + "1"},
      {Slurp(corpus / "byte-order-mark-table-header-1.toml"), badHeader},
      {Slurp(corpus / "byte-order-mark-table-header-2.toml"), badHeader},
      {Slurp(corpus / "byte-order-mark-table-header-3.toml"), badHeader},
      {Slurp(corpus / "byte-order-mark-table-header-4.toml"), badHeader},
      {Slurp(corpus / "byte-order-mark-table-header-5.toml"), badHeader},
      {Slurp(corpus / "byte-order-mark-table-header-6.toml"), badHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    // Guards that each case has input; an empty text would test something other than the case
    // meant.
    ASSERT_FALSE(c.toml.empty());
    Spit(dir_ / "app.toml", c.toml);
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
    std::string expected = "vantrel-build: " + c.message + "\n";
    for (std::size_t at; (at = expected.find("{}")) != std::string::npos;) expected.replace(at, 2, dir_.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
  }
}

// Every unusable launcher must be refused with the same message both when building and by --print.
TEST_F(BuilderTest, InputThatIsNotOneOfOurLaunchersIsRefused) {
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n");
  // The first 300 bytes of the base: enough to start like a Windows executable, yet cut short
  // inside the optional header, as the expected message states.
  std::string truncated = Slurp(Base("i686")).substr(0, 300);
  Spit(dir_ / "truncated.exe", truncated);
  struct Case {
    fs::path launcher;
    std::string message;
  };
  // The message names the two resources a plain Windows executable lacks, by their numeric ids.
  const std::string notALauncher = "not a Vantrel launcher (it lacks the error dialog " +
                                   std::to_string(resource_id::kDetailsDialog) + " and the message table " +
                                   std::to_string(resource_id::kMessageTable) + ")";
  const Case cases[] = {
      {dir_ / "app.toml", (dir_ / "app.toml").string() + ": not a Windows executable (no MZ header)"},
      {dir_ / "truncated.exe", (dir_ / "truncated.exe").string() + ": truncated optional header"},
      {kFixtures / "plain-i686.exe", (kFixtures / "plain-i686.exe").string() + ": " + notALauncher},
      {dir_ / "none.exe", (dir_ / "none.exe").string() + ": no such file"},
  };
  for (const Case& c : cases) {
    Result r = Build(c.launcher, dir_ / "app.toml", dir_ / "out.exe");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vantrel-build: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
    r = Builder("--print '" + c.launcher.string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vantrel-build: " + c.message + "\n");
  }
  // Misuse of the command line exits with 2 and a usage text, while refused input exits with 1.
  Result usage = Builder("--launcher x.exe");
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.err.rfind("vantrel-build: building needs both --config and --output\nusage:", 0), 0u);
}

// Crafted launchers: every offset and size is checked, nothing overflows or
// crashes (this tree runs under AddressSanitizer and UBSan), and the problem
// is named.
TEST_F(BuilderTest, HostileLaunchersAreRefusedWithTheirProblem) {
  // One valid configuration serves every case, so each failure comes from the launcher alone.
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n");
  const std::string base = Slurp(Base("i686"));
  // Offsets are taken once from the intact i686 base, the PE32 image LayoutOf reads; each case
  // edits a fresh copy at them.
  const Layout l = LayoutOf(base);
  struct Case {
    const char* what;
    // Each craft edits the copy in place.
    std::function<void(std::string&)> craft;
    const char* problem;
  };
  // e_lfanew 0xFFFFFFF0 points far past the end. Cutting the file 60 bytes into the section table
  // leaves one and a half headers. Raw pointer 0x7FFFFF00 puts the first section past the file.
  // VirtualAddress 0xFFFFF000 in the tenth header wraps once its size is added. The second
  // section's raw pointer is copied from the first's.
  const Case cases[] = {
      {"PE header past the end", [](std::string& b) { Put32(b, 0x3C, 0xFFFFFFF0); }, "not a PE image (no PE signature)"},
      {"truncated section table", [&](std::string& b) { b.resize(l.sectionTable + 60); }, "bad section table"},
      {"section data past the end", [&](std::string& b) { Put32(b, l.sectionTable + 20, 0x7FFFFF00); },
       "a section's data lies outside the file"},
      {"section address wrapping around", [&](std::string& b) { Put32(b, l.sectionTable + 9 * 40 + 12, 0xFFFFF000); },
       "a section lies beyond 2 GB of address space"},
      {"sections sharing data", [&](std::string& b) { Put32(b, l.sectionTable + 40 + 20, Get32(b, l.sectionTable + 20)); },
       "sections share data in the file"},
      {"resource root past the end", [&](std::string& b) { Put32(b, l.resourceEntry, 0x7FFFFFF0); },
       "malformed resource directory (root outside the file)"},
      {"resource directory loop", [&](std::string& b) { Put32(b, l.root + 16 + 4, 0x80000000); },
       "malformed resource directory (a table or entry is reached twice)"},
      {"two types sharing one directory", [&](std::string& b) { Put32(b, l.root + 24 + 4, Get32(b, l.root + 16 + 4)); },
       "malformed resource directory (a table or entry is reached twice)"},
      {"directory table past the section", [&](std::string& b) { Put32(b, l.root + 16 + 4, 0xFFFFFFF0); },
       "malformed resource directory (offset outside the section)"},
      {"resource data past the end", [&](std::string& b) { Put32(b, l.root + l.firstDataEntry, 0x7FFFFFF0); },
       "malformed resource directory (data outside the file)"},
      {"resource size past the end", [&](std::string& b) { Put32(b, l.root + l.firstDataEntry + 4, 0xFFFFFFFF); },
       "malformed resource directory (data outside the file)"},
  };
  // The resource cases work on the directory entries. Root entry offset 0x80000000 names a
  // subdirectory at offset 0, the root itself. The second type entry, at root + 24, is copied from
  // the first, so two types share a table. Offset 0xFFFFFFF0 points past the section. The first
  // data entry's RVA or size is set out of range.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case, so each edit is the only fault in its file.
    std::string bytes = base;
    c.craft(bytes);
    Spit(dir_ / "hostile.exe", bytes);
    std::string expected = "vantrel-build: " + (dir_ / "hostile.exe").string() + ": " + c.problem + "\n";
    Result r = Build(dir_ / "hostile.exe", dir_ / "app.toml", dir_ / "out.exe");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, expected);
    EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
    // --print must reject the same file with the same message.
    r = Builder("--print '" + (dir_ / "hostile.exe").string() + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, expected);
  }
}

// An archive name in a crafted launcher must not lead --extract out of its directory.
TEST_F(BuilderTest, ExtractRefusesArchiveNamesThatAreNotPlainFileNames) {
  // A 12-character name, distinctive enough to find in the built bytes and to overwrite in place
  // at the same length, so no size or offset in the file changes.
  Spit(dir_ / "aaaaaaaa.jar", "PK");
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n[archives]\nfiles = [\"aaaaaaaa.jar\"]\n");
  ASSERT_EQ(Build(Base("i686"), dir_ / "app.toml", dir_ / "good.exe").code, 0);
  std::string bytes = Slurp(dir_ / "good.exe");
  // The archive resource stores names as plain bytes, which is what lets find locate this one.
  std::size_t at = bytes.find("aaaaaaaa.jar");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 12, "../escape.jar", 12);  // "../escape.ja": same length, one level up
  Spit(dir_ / "hostile.exe", bytes);
  fs::create_directories(dir_ / "out");
  Result r = Builder("--print hostile.exe --extract out");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vantrel-build: hostile.exe: malformed archive resource " + std::to_string(resource_id::kArchives) +
                       " (an archive name is not a plain file name)\n");
  // escape.ja would have landed in the test directory, one level above out.
  EXPECT_FALSE(fs::exists(dir_ / "escape.ja"));
  // The refusal comes before any file is written, so out stays empty.
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

// A Windows path in a double-quoted string: TOML reads "\n" in "lib\new.jar"
// as a line feed, which the launcher would look for at run time in vain.
TEST_F(BuilderTest, ControlCharactersInPathsAndNamesAreRefusedWithHowToWriteAWindowsPath) {
  struct Case {
    const char* toml;
    const char* message;
  };
  const Case cases[] = {
      {R"(class-path = "lib\new.jar")",
       R"({}/app.toml:2: class-path: holds a line feed, which is what \n means in a double-quoted string; )"
       R"(write 'lib\new.jar', "lib\\new.jar" or "lib/new.jar")"},
      {R"(jvm-path = "runtime\bin\\client\\jvm.dll")",
       R"({}/app.toml:2: jvm-path: holds a backspace, which is what \b means in a double-quoted string; )"
       R"(write 'runtime\bin\client\jvm.dll' or "runtime\\bin\\client\\jvm.dll")"},
      {R"(jvm-path = "jre\u0001\\jvm.dll")",
       R"({}/app.toml:2: jvm-path: holds the control character U+0001; )"
       R"(write a Windows path as 'bin\server\jvm.dll' or "bin\\server\\jvm.dll")"},
      {R"(working-directory = "C:\\apps\tool")",
       R"({}/app.toml:2: working-directory: holds a tab, which is what \t means in a double-quoted string; )"
       R"(write 'C:\apps\tool', "C:\\apps\\tool" or "C:/apps/tool")"},
      {R"(stdout-file = "logs\run.log")",
       R"({}/app.toml:2: stdout-file: holds a carriage return, which is what \r means in a double-quoted string; )"
       R"(write 'logs\run.log', "logs\\run.log" or "logs/run.log")"},
      {R"(stderr-file = "logs\fail.log")",
       R"({}/app.toml:2: stderr-file: holds a form feed, which is what \f means in a double-quoted string; )"
       R"(write 'logs\fail.log', "logs\\fail.log" or "logs/fail.log")"},
      {R"(ini-file = "app\u0007.ini")",
       R"({}/app.toml:2: ini-file: holds the control character U+0007; )"
       R"(write a Windows path as 'lib\new.jar', "lib\\new.jar" or "lib/new.jar")"},
      {R"(icon = "res\new.ico")",
       R"({}/app.toml:2: icon: holds a line feed, which is what \n means in a double-quoted string; )"
       R"(write 'res\new.ico', "res\\new.ico" or "res/new.ico")"},
      {"[splash]\nbitmap = \"img\\new.bmp\"",
       R"({}/app.toml:3: splash.bitmap: holds a line feed, which is what \n means in a double-quoted string; )"
       R"(write 'img\new.bmp', "img\\new.bmp" or "img/new.bmp")"},
      {"[archives]\nfiles = [\"lib/app.jar\", \"lib\\new.jar\"]",
       R"({}/app.toml:3: archives.files: holds a line feed, which is what \n means in a double-quoted string; )"
       R"(write 'lib\new.jar', "lib\\new.jar" or "lib/new.jar")"},
      {"[service]\nname = \"My\\tService\"",
       R"({}/app.toml:3: service.name: holds a tab, which is what \t means in a double-quoted string; )"
       R"(write 'My\tService', "My\\tService" or "My/tService")"},
      {"[service]\ndependencies = \"Tcpip\\nDnscache\"",
       R"({}/app.toml:3: service.dependencies: holds a line feed, which is what \n means in a double-quoted string; )"
       R"(write 'Tcpip\nDnscache', "Tcpip\\nDnscache" or "Tcpip/nDnscache")"},
  };
  // The archives case lists lib/app.jar first; it must exist so that only the second entry is
  // refused.
  fs::create_directories(dir_ / "lib");
  Spit(dir_ / "lib/app.jar", "PK");
  for (const Case& c : cases) ExpectRefused(std::string("main-class = \"a.Main\"\n") + c.toml + "\n", c.message);

  // Other backslashes are unknown escapes, which the TOML parser refuses in its
  // own words; the same advice follows them.
  const char* const unknownEscapes[] = {R"(class-path = "lib\app.jar")", R"(jvm-path = "C:\Program Files\jre")",
                                        R"(working-directory = "C:\users\me")"};
  // The middle of these messages is the parser's own text. Only the start, the advice at the end,
  // and that the whole is a single line are checked.
  for (const char* line : unknownEscapes) {
    SCOPED_TRACE(line);
    Spit(dir_ / "app.toml", std::string("main-class = \"a.Main\"\n") + line + "\n");
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
    EXPECT_EQ(r.code, 1);
    std::string start = "vantrel-build: " + (dir_ / "app.toml").string() + ":2: ";
    std::string end = R"(; in a double-quoted string a backslash starts an escape: )"
                      R"(write a Windows path as 'lib\new.jar', "lib\\new.jar" or "lib/new.jar")" "\n";
    EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
    // The message must be longer than start and end together, so the suffix taken below cannot
    // begin inside the prefix.
    ASSERT_GT(r.err.size(), start.size() + end.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - end.size()), end);
    // The only line feed is the final one.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
  }
  // A syntax error of another kind gets no such advice.
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\nclass-path = \n");
  // "class-path = " with no value fails for a reason that has nothing to do with backslashes.
  EXPECT_EQ(Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe").err.find("backslash"), std::string::npos);

  // The three ways of the advice work, and texts that are neither paths nor
  // names keep their line feeds.
  Spit(dir_ / "app.toml", R"(main-class = "a.Main"
class-path = 'lib\new.jar;lib\\two.jar'
jvm-path = "runtime\\bin\\client\\jvm.dll"
working-directory = "C:/apps/tool"
[service]
description = "Runs\nthe example"
[messages]
class-not-found = "No class\n%s"
)");
  // The single-quoted class-path keeps its backslashes as written. The double-quoted values carry
  // doubled backslashes or forward slashes, so nothing is refused and nothing is warned about.
  Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Result printed = Builder("--print out.exe");
  // Values print double-quoted, so every backslash doubles: 'lib\new.jar;lib\\two.jar' comes back
  // as "lib\\new.jar;lib\\\\two.jar". The line feeds of the description and the message stay as
  // \n.
  for (const char* line : {R"(class-path = "lib\\new.jar;lib\\\\two.jar")", R"(jvm-path = "runtime\\bin\\client\\jvm.dll")",
                           R"(working-directory = "C:/apps/tool")", R"(description = "Runs\nthe example")",
                           R"(class-not-found = "No class\n%s")"}) {
    EXPECT_NE(printed.out.find(std::string(line) + "\n"), std::string::npos) << line;
  }
}

// Such a path works under Wine, which maps it onto the Linux file system,
// and nowhere else.
TEST_F(BuilderTest, AbsoluteLinuxPathsTheLauncherReadsOnWindowsAreBuiltWithAWarning) {
  // The icon case needs a real file, because the builder reads the icon while building.
  fs::copy_file(kSource / "resources/vantrel.ico", dir_ / "app.ico");
  struct Case {
    std::string toml;
    std::string warning;  // after "vantrel-build: "; empty: none
  };
  // A warning, not a refusal: every case still exits 0 and writes out.exe. The warning says where
  // a relative path would start: class-path, jvm-path and working-directory at the executable's
  // directory, the two output files at the working directory. For jvm-path, the path after ';' is
  // named without its leading blank.
  const Case cases[] = {
      {"class-path = \"app.jar;/home/me/app/lib\"",
       "{}/app.toml:2: class-path: warning: /home/me/app/lib is an absolute Linux path, but the launcher reads it on "
       "Windows at run time, where a relative path starts at the executable's directory"},
      {"jvm-path = \"runtime\\\\bin\\\\server\\\\jvm.dll; /usr/lib/jvm/jre/bin/server/jvm.dll\"",
       "{}/app.toml:2: jvm-path: warning: /usr/lib/jvm/jre/bin/server/jvm.dll is an absolute Linux path, but the "
       "launcher reads it on Windows at run time, where a relative path starts at the executable's directory"},
      {"working-directory = \"/srv/app\"",
       "{}/app.toml:2: working-directory: warning: /srv/app is an absolute Linux path, but the launcher reads it on "
       "Windows at run time, where a relative path starts at the executable's directory"},
      {"stdout-file = \"/var/log/app.log\"",
       "{}/app.toml:2: stdout-file: warning: /var/log/app.log is an absolute Linux path, but the launcher reads it on "
       "Windows at run time, where a relative path starts at the working directory"},
      {"stderr-file = \"/tmp/err.log\"",
       "{}/app.toml:2: stderr-file: warning: /tmp/err.log is an absolute Linux path, but the launcher reads it on "
       "Windows at run time, where a relative path starts at the working directory"},
      // A network path with forward slashes is a Windows path.
      {"class-path = \"//server/share/lib;lib/app.jar;C:/apps/lib\"", ""},
      // The builder itself reads the icon, here on Linux.
      {"icon = \"" + (dir_ / "app.ico").string() + "\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n" + c.toml + "\n");
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
    EXPECT_EQ(r.code, 0);
    // An empty warning means standard error must be empty.
    EXPECT_EQ(r.err, c.warning.empty() ? std::string() : "vantrel-build: " + InDirectory(c.warning) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::exists(dir_ / "out.exe"));
    // Removed so that the next case's existence check reflects its own build.
    fs::remove(dir_ / "out.exe");
  }
}

// A suggestion is given for a misspelling, a case or underscore variant of a dashed lower-case
// key, or a misspelt table name (suggested as [splash]). A known key in the wrong table is pointed
// to where it belongs. Names far from any key get no guess.
TEST_F(BuilderTest, MisspeltKeysAreRefusedWithTheKeyMostLikelyMeant) {
  struct Case {
    const char* toml;
    const char* message;
  };
  const Case cases[] = {
      {"jvm-option = \"-Xmx1g\"", "{}/app.toml:2: jvm-option: unknown key, did you mean jvm-options?"},
      {"[splsh]\nseconds = 2", "{}/app.toml:2: splsh: unknown key, did you mean [splash]?"},
      {"[splash]\nsecnods = 2", "{}/app.toml:3: splash.secnods: unknown key, did you mean splash.seconds?"},
      {"Stdout-Mode = \"file\"", "{}/app.toml:2: Stdout-Mode: unknown key, did you mean stdout-mode?"},
      {"jvm_search_order = \"0\"", "{}/app.toml:2: jvm_search_order: unknown key, did you mean jvm-search-order?"},
      {"[version]\nfile-verison = \"1.0\"",
       "{}/app.toml:3: version.file-verison: unknown key, did you mean version.file-version?"},
      // A known key in the wrong place.
      {"bitmap = \"splash.bmp\"", "{}/app.toml:2: bitmap: unknown key here, it belongs in [splash]"},
      {"[service]\nclass-path = \"a.jar\"",
       "{}/app.toml:3: service.class-path: unknown key here, it belongs at the top level, before the first [table]"},
      // Nothing near enough: no guess.
      {"colour = 1", "{}/app.toml:2: colour: unknown key"},
      {"[splash]\nimage = \"splash.bmp\"", "{}/app.toml:3: splash.image: unknown key"},
  };
  // Each case follows a main-class line and goes through ExpectRefused, which also requires that
  // no out.exe exists.
  for (const Case& c : cases) ExpectRefused(std::string("main-class = \"a.Main\"\n") + c.toml + "\n", c.message);
}

// The message repeats the output path as it was given, whether relative or absolute, along with
// its missing directory.
TEST_F(BuilderTest, OutputIntoAMissingDirectoryNamesThePathGiven) {
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n");
  struct Case {
    std::string output;
    std::string message;
  };
  const Case cases[] = {
      {"missing/app.exe", "missing/app.exe: cannot create: the directory missing does not exist"},
      {(dir_ / "a/b/app.exe").string(), InDirectory("{}/a/b/app.exe: cannot create: the directory {}/a/b does not exist")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // --config is relative and resolves in the test directory, where Shell runs the builder.
    Result r = Builder("--launcher '" + Base("i686").string() + "' --config app.toml --output '" + c.output + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vantrel-build: " + c.message + "\n");
  }
  // The listing is recursive, so a directory created by a refused build would also show up; only
  // app.toml may remain.
  std::vector<fs::path> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"app.toml"});
}

TEST_F(BuilderTest, FiftyMegabytesOfArchivesComeBackIntact) {
  // 30 MiB and 20 MiB (a shift by 20 multiplies by 1,048,576), together over 50 MiB.
  std::string a(30u << 20, '\0'), b(20u << 20, '\0');
  // Bytes from a linear congruential generator seeded with 12345, taking the top eight bits of
  // each state. The data repeat from run to run but follow no short pattern, so a misplaced offset
  // changes what is compared.
  std::uint32_t x = 12345;
  for (std::string* s : {&a, &b}) {
    for (char& c : *s) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<char>(x >> 24);
    }
  }
  Spit(dir_ / "big-a.jar", a);
  Spit(dir_ / "big-b.zip", b);
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n[archives]\nfiles = [\"big-a.jar\", \"big-b.zip\"]\n");
  // The x86_64 base this time.
  Result r = Build(Base("x86_64"), dir_ / "app.toml", dir_ / "big.exe");
  ASSERT_EQ(r.code, 0) << r.err;
  // The output holds both archives whole.
  EXPECT_GT(fs::file_size(dir_ / "big.exe"), 50u << 20);
  fs::path printed = PrintTo(dir_ / "big.exe", dir_ / "out");
  // EXPECT_TRUE on == rather than EXPECT_EQ, so that a failure does not print tens of megabytes.
  EXPECT_TRUE(Slurp(dir_ / "out/big-a.jar") == a);
  EXPECT_TRUE(Slurp(dir_ / "out/big-b.zip") == b);
  // The time Spit gave big-b.zip must be restored on extraction.
  EXPECT_EQ(LastWriteTime(dir_ / "out/big-b.zip"), LastWriteTime(dir_ / "big-b.zip"));
  // pefile recomputes the PE checksum over the whole file, and the one-line script exits 1 if it
  // differs from the header's.
  Result check = Shell("/usr/bin/python3 -c \"import pefile,sys; pe=pefile.PE('big.exe'); sys.exit(0 if pe.verify_checksum() else 1)\"");
  EXPECT_EQ(check.code, 0) << check.err;
}

TEST_F(BuilderTest, IndependentToolsReadWhatWasWritten) {
  fs::path toml = WriteRichConfiguration();
  ASSERT_EQ(Build(Base("i686"), toml, dir_ / "app.exe").code, 0);
  // icoutils: the archive resource and the icon group where Windows looks.
  Result list = Shell("wrestool -l app.exe");
  // wrestool must be able to parse the whole resource tree.
  ASSERT_EQ(list.code, 0) << list.err;
  // 4 bytes of archive count, then per archive its name with a terminating zero, 12 bytes for time
  // and size together, and the contents. "app.jar" plus its zero is 8 bytes and its contents 18.
  // "extra.ZIP" plus its zero is 10 and its contents 13. So the total is 4 + 38 + 35 = 77.
  std::size_t archiveSize = 4 + (8 + 12 + 18) + (10 + 12 + 13);  // count; name, time, size, data
  const std::string archives = std::to_string(resource_id::kArchives);
  const std::string iconGroup = std::to_string(resource_id::kIconGroup);
  // Type 10 is RT_RCDATA and type 14 is RT_GROUP_ICON; language 0 is language-neutral.
  EXPECT_NE(list.out.find("--type=10 --name=" + archives + " --language=0 [type=rcdata offset="), std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("size=" + std::to_string(archiveSize) + "]"), std::string::npos) << list.out;
  // Next, wrestool rebuilds the icon group of both launchers as .ico files, and cmp exits 0 only
  // when they are identical.
  EXPECT_NE(list.out.find("--type=14 --name=" + iconGroup + " --language=0 [type=group_icon"), std::string::npos);
  // The icon as wrestool rebuilds it equals the one it rebuilds from the reference launcher.
  EXPECT_EQ(Shell("wrestool -x -t14 -n" + iconGroup + " app.exe -o icon.ico && wrestool -x -t14 -n" + iconGroup + " '" +
                  (kFixtures / "launcher-i686.exe").string() + "' -o reference.ico && cmp icon.ico reference.ico")
                .code,
            0);

  // pefile: headers, checksum, section placement and a string from the table.
  const std::string script = "CLASS_NOT_FOUND = " + std::to_string(config_id::kMsgClassNotFound) +
                             "\nSERVICE_NAME = " + std::to_string(config_id::kServiceName) +
                             "\nJVM_PATH = " + std::to_string(config_id::kJvmPath) + R"PY(
import pefile, sys
pe = pefile.PE('app.exe')
assert pe.verify_checksum(), 'checksum'
last = pe.sections[-1]
assert last.Name.rstrip(b'\0') == b'.rsrc', last.Name
rd = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2]
assert rd.VirtualAddress == last.VirtualAddress and rd.Size == last.Misc_VirtualSize
assert pe.OPTIONAL_HEADER.SizeOfImage >= last.VirtualAddress + last.Misc_VirtualSize
strings = {}
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if t.id == 6:
        for n in t.directory.entries:
            assert [e.id for e in n.directory.entries] == [0]
            strings.update(n.directory.strings)
assert strings[CLASS_NOT_FOUND] == 'Clase \u00ab%s\u00bb no encontrada: 100%% seguro\nsegunda l\u00ednea', strings[CLASS_NOT_FOUND]
assert strings[SERVICE_NAME] == 'ExampleService'
assert JVM_PATH not in strings
)PY";
  // The string ids are prepended to the script as Python constants. The script checks the
  // checksum, and that .rsrc is the last section and matches data directory 2. It then collects
  // the RT_STRING (type 6) tables, each with the single language 0. jvm-path is not set, so its id
  // must be absent.
  Spit(dir_ / "check.py", script);
  // python3 exits non-zero when an assert fails, with the failing value on standard error.
  Result py = Shell("/usr/bin/python3 check.py");
  EXPECT_EQ(py.code, 0) << py.err;
}

TEST_F(BuilderTest, OutputCanBeSignedAndVerifiedAndResigned) {
  ASSERT_EQ(Build(Base("i686"), kSource / "examples/tamo/tamo.toml", dir_ / "tamo.exe").code, 0);
  // A self-signed certificate and key are made in the test directory. osslsigncode signs the
  // launcher, then verifies the signature with that certificate as the CA.
  Result r = Shell(
      "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj /CN=VantrelTest && "
      "osslsigncode sign -certs cert.pem -key key.pem -in tamo.exe -out signed.exe && "
      "osslsigncode verify -CAfile cert.pem -in signed.exe");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Succeeded"), std::string::npos);
  // A signed launcher is accepted as input; its signature is dropped.
  ASSERT_EQ(Build(dir_ / "signed.exe", kSource / "examples/tamo/tamo.toml", dir_ / "again.exe").code, 0);
  // The signature is dropped: rebuilding the signed launcher with the same configuration gives
  // exactly the unsigned build.
  EXPECT_EQ(Slurp(dir_ / "again.exe"), Slurp(dir_ / "tamo.exe"));
}

// `console = true` or --console makes a console launcher: the output is
// marked for the console subsystem, --print says so, and the printed TOML
// builds it again. The TOML decides, also when reconfiguring a launcher.
TEST_F(BuilderTest, ConsoleKeyAndFlagMarkTheConsoleSubsystem) {
  Spit(dir_ / "gui.toml", "main-class = \"com.example.Main\"\n");
  Spit(dir_ / "console.toml", "console = true\nmain-class = \"com.example.Main\"\n");
  // not-console.toml is used later to reconfigure a console launcher.
  Spit(dir_ / "not-console.toml", "console = false\nmain-class = \"com.example.Main\"\n");
  for (const char* arch : kArchitectures) {
    SCOPED_TRACE(arch);
    // IsConsole reads the subsystem of the built image.
    auto isConsole = [](const fs::path& path) { return PeImage(ReadWholeFile(path), path.string()).IsConsole(); };
    ASSERT_EQ(Build(Base(arch), dir_ / "gui.toml", dir_ / "gui.exe").code, 0);
    ASSERT_EQ(Build(Base(arch), dir_ / "console.toml", dir_ / "console.exe").code, 0);
    // --console applied to the windowed configuration must match console = true.
    Result flag = Builder("--console --launcher '" + Base(arch).string() + "' --config gui.toml --output flag.exe");
    ASSERT_EQ(flag.code, 0) << flag.err;
    EXPECT_FALSE(isConsole(dir_ / "gui.exe"));
    EXPECT_TRUE(isConsole(dir_ / "console.exe"));
    // The flag and the key give the same bytes; only the subsystem field and
    // the checksum tell a console launcher from a windowed one.
    EXPECT_EQ(Slurp(dir_ / "flag.exe"), Slurp(dir_ / "console.exe"));
    std::string gui = Slurp(dir_ / "gui.exe"), console = Slurp(dir_ / "console.exe");
    ASSERT_EQ(gui.size(), console.size());
    // The optional header starts after the 4-byte signature and the 20-byte file header. CheckSum
    // lies at offset 64 and Subsystem at offset 68 in both PE32 and PE32+.
    std::size_t optional = Get32(gui, 0x3C) + 24;
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < gui.size(); ++i) {
      if (gui[i] != console[i]) differing.push_back(i);
    }
    for (std::size_t at : differing) {
      // Any differing byte must be one of the four checksum bytes or the low byte of the
      // subsystem.
      EXPECT_TRUE((at >= optional + 64 && at < optional + 68) || at == optional + 68) << "byte " << at;
    }
    // Subsystem 3 is the Windows console, and 2 is the Windows GUI.
    EXPECT_EQ(console[optional + 68], 3);
    EXPECT_EQ(gui[optional + 68], 2);

    Result printed = Builder("--print console.exe");
    ASSERT_EQ(printed.code, 0) << printed.err;
    // The leading "\n" ensures console starts a line of its own, not the tail of another key.
    EXPECT_NE(printed.out.find("\nconsole = true\n"), std::string::npos) << printed.out;
    EXPECT_NE(Builder("--print gui.exe").out.find("\nconsole = false\n"), std::string::npos);
    Spit(dir_ / "printed.toml", printed.out);
    ASSERT_EQ(Build(Base(arch), dir_ / "printed.toml", dir_ / "again.exe").code, 0);
    // Building from the printout gives the console launcher back byte for byte.
    EXPECT_EQ(Slurp(dir_ / "again.exe"), console);
    // Reconfigured without the key (or with it false), a console launcher is windowed again.
    ASSERT_EQ(Build(dir_ / "console.exe", dir_ / "not-console.toml", dir_ / "windowed.exe").code, 0);
    // The configuration decides: a console launcher rebuilt with console = false matches the
    // windowed build.
    EXPECT_EQ(Slurp(dir_ / "windowed.exe"), gui);
  }
  Spit(dir_ / "bad.toml", "main-class = \"com.example.Main\"\nconsole = \"yes\"\n");
  // A string where a boolean belongs is refused at its own line, with no output.
  Result bad = Build(Base("i686"), dir_ / "bad.toml", dir_ / "bad.exe");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "vantrel-build: " + (dir_ / "bad.toml").string() + ":2: console: must be true or false\n");
  EXPECT_FALSE(fs::exists(dir_ / "bad.exe"));
  // --console with --print is a usage error, so it exits with 2.
  Result misplaced = Builder("--print gui.exe --console");
  EXPECT_EQ(misplaced.code, 2);
  EXPECT_EQ(misplaced.err.rfind("vantrel-build: --console goes with building\n", 0), 0u) << misplaced.err;
}

}  // namespace

// The version information holds its texts in blocks with 16-bit lengths:
// what fits is written whole and reads back, what does not is refused
// rather than written as an empty block.
TEST_F(BuilderTest, VersionTextsBeyondTheFormatAreRefusedAndTheLongestThatFitReadBack) {
  // Windows version information keeps its texts as UTF-16. So 30000 ASCII letters take 60000 bytes
  // and fit under 65535, while the 40000 below take 80000 and do not.
  std::string fits(30000, 'c');
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n[version]\ncomments = \"" + fits + "\"\n");
  Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Builder("--print out.exe");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("comments = \"" + fits + "\"\n"), std::string::npos);
  // The default file version is still written beside the long text.
  EXPECT_NE(r.out.find("file-version = \"1.0.0.0\"\n"), std::string::npos);
  // Removed so that the later check of out.exe reflects only the refused build.
  fs::remove(dir_ / "out.exe");

  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n[version]\ncomments = \"" + std::string(40000, 'c') + "\"\n");
  r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vantrel-build: " + (dir_ / "app.toml").string() +
                       ":2: version: the version information is too long: its texts must fit in 65535 bytes together\n");
  EXPECT_FALSE(fs::exists(dir_ / "out.exe"));
}

// Accented letters, which the TOML library cannot be shown as they are,
// come through in every place a string may hold them.
TEST_F(BuilderTest, AccentedLettersComeThroughTheConfigurationFile) {
  // The hex escapes are UTF-8 bytes. They appear after a value in a TOML comment, in a multi-line
  // basic string opened with a line-ending backslash, in a single-quoted literal string, and in a
  // plain basic string. The literal is split after \xBF because "D" is a hex digit and would
  // otherwise extend the C++ escape.
  Spit(dir_ / "app.toml",
       "main-class = \"a.Main\" # caf\xC3\xA9\n"
       "[service]\n"
       "description = \"\"\"\\\n    \xC2\xA7 \xC3\xA9t\xC3\xA9\"\"\"\n"
       "[messages]\nclass-not-found = '\xC2\xBF" "D\xC3\xB3nde est\xC3\xA1 %s?'\n"
       "[version]\ncomments = \"\xD0\x96\xE3\x80\x81\xEF\xAF\x96\"\n");
  Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Builder("--print out.exe");
  ASSERT_EQ(r.code, 0) << r.err;
  // The line-ending backslash drops the line break and the indentation after it, so the
  // description prints as a single line that starts at its first non-blank character.
  EXPECT_NE(r.out.find("\ndescription = \"\xC2\xA7 \xC3\xA9t\xC3\xA9\"\n"), std::string::npos) << r.out;
  // The same literal split applies here; the single-quoted input value prints double-quoted.
  EXPECT_NE(r.out.find("\nclass-not-found = \"\xC2\xBF" "D\xC3\xB3nde est\xC3\xA1 %s?\"\n"), std::string::npos);
  EXPECT_NE(r.out.find("\ncomments = \"\xD0\x96\xE3\x80\x81\xEF\xAF\x96\"\n"), std::string::npos);
}

// A modular application may leave main-class out: the main module's class,
// or else its name, names the application, and reads back as main-class.
TEST_F(BuilderTest, MainModuleStandsInForAMissingMainClass) {
  struct Case {
    const char* toml;
    const char* printed;
  };
  // With only main-module, main-class prints as the module's name. With "module/class", it prints
  // as the class after the slash. An explicit main-class is kept whatever the module says.
  const Case cases[] = {
      {"main-module = \"com.example.app\"\nmodule-path = \"mods\"\n",
       "main-class = \"com.example.app\"\nmain-module = \"com.example.app\"\n"},
      {"main-module = \"com.example.app/com.example.app.Main\"\n",
       "main-class = \"com.example.app.Main\"\nmain-module = \"com.example.app/com.example.app.Main\"\n"},
      {"main-class = \"a.Main\"\nmain-module = \"com.example.app\"\n",
       "main-class = \"a.Main\"\nmain-module = \"com.example.app\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    Spit(dir_ / "app.toml", c.toml);
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
    ASSERT_EQ(r.code, 0) << r.err;
    r = Builder("--print out.exe");
    ASSERT_EQ(r.code, 0) << r.err;
    // The two printed lines must appear together, in this order.
    EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
  }
}

// A launcher in UTF-8 (the default) holds any character in every text, its
// main class and its archive names, and the printed configuration gives them
// back; the same configuration in the system's code page is refused where
// Windows-1252 falls short, and its manifest asks for no code page.
TEST_F(BuilderTest, Utf8LaunchersHoldAnyCharacter) {
  const std::string archive = "\xD0\xB0\xCF\x80\xE4\xB8\xAD\xF0\x9F\x98\x80.jar";  // аπ中😀.jar
  Spit(dir_ / archive, "PK unicode");
  const std::string settings =
      "main-class = \"\xD0\xBF\xD1\x80\xD0\xB8.\xE4\xB8\xAD\"\n"  // при.中
      "[archives]\nfiles = [\"" + archive + "\"]\n"
      "[splash]\ntitle = \"\xCE\x91\xCF\x81\xCF\x87\xCE\xAE \xF0\x9F\x98\x80\"\n"
      "[messages]\nclass-not-found = \"\xD0\x9A\xD0\xBB\xD0\xB0\xD1\x81\xD1\x81 %s \xE4\xB8\x8D\"\n";
  Spit(dir_ / "app.toml", settings);
  Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  ASSERT_EQ(r.code, 0) << r.err;
  PeImage built(ReadWholeFile(dir_ / "out.exe"), "out.exe");
  std::vector<Resource> resources = built.ReadResources();
  // Manifest resource 1 of the UTF-8 launcher must set activeCodePage to UTF-8.
  const Resource* manifest = FindResource(resources, kRtManifest, 1);
  ASSERT_NE(manifest, nullptr);
  EXPECT_NE(std::string(manifest->data.begin(), manifest->data.end()).find(">UTF-8</activeCodePage>"),
            std::string::npos);
  // The archive resource names the file in UTF-8 bytes.
  const Resource* archives = FindResource(resources, kRtRcData, 16000);
  ASSERT_NE(archives, nullptr);
  // Each archive name is stored as bytes followed by a zero.
  EXPECT_NE(std::string(archives->data.begin(), archives->data.end()).find(archive + '\0'), std::string::npos);

  // PrintTo also requires the print to exit 0.
  PrintTo(dir_ / "out.exe", dir_ / "extracted");
  std::string printed = Slurp(dir_ / "extracted/app.toml");
  // product-name is the part of main-class after its last dot, as "Main" is for
  // "com.example.Main".
  for (const std::string& line :
       {std::string("main-class = \"\xD0\xBF\xD1\x80\xD0\xB8.\xE4\xB8\xAD\"\n"), "files = [\"" + archive + "\"]\n",
        std::string("title = \"\xCE\x91\xCF\x81\xCF\x87\xCE\xAE \xF0\x9F\x98\x80\"\n"),
        std::string("class-not-found = \"\xD0\x9A\xD0\xBB\xD0\xB0\xD1\x81\xD1\x81 %s \xE4\xB8\x8D\"\n"),
        std::string("product-name = \"\xE4\xB8\xAD\"\n"), std::string("code-page = \"utf-8\"\n")}) {
    EXPECT_NE(printed.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(Slurp(dir_ / "extracted" / archive), "PK unicode");
  // Built again from what was printed: the same bytes.
  ASSERT_EQ(Build(Base("i686"), dir_ / "extracted/app.toml", dir_ / "again.exe").code, 0);
  // Rebuilding from the printout gives identical bytes, names and texts included.
  EXPECT_EQ(Slurp(dir_ / "again.exe"), Slurp(dir_ / "out.exe"));

  // With the system code page the same texts are refused, and the error names main-class, the
  // first text in the file.
  Spit(dir_ / "app.toml", settings + "[manifest]\ncode-page = \"system\"\n");
  r = Build(Base("i686"), dir_ / "app.toml", dir_ / "system.exe");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("main-class: Windows-1252 cannot represent"), std::string::npos) << r.err;
  // A configuration of ASCII texts builds with the system code page.
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n[manifest]\ncode-page = \"system\"\n");
  ASSERT_EQ(Build(Base("i686"), dir_ / "app.toml", dir_ / "system.exe").code, 0);
  r = Builder("--print system.exe");
  EXPECT_NE(r.out.find("code-page = \"system\"\n"), std::string::npos) << r.out;
  // `resources` is reassigned, so `manifest` must be looked up again in the new vector.
  resources = PeImage(ReadWholeFile(dir_ / "system.exe"), "system.exe").ReadResources();
  manifest = FindResource(resources, kRtManifest, 1);
  ASSERT_NE(manifest, nullptr);
  // The system-code-page manifest has no activeCodePage element at all.
  EXPECT_EQ(std::string(manifest->data.begin(), manifest->data.end()).find("activeCodePage"), std::string::npos);
}

// Only the names "." and ".." themselves are refused; dots inside a name are fine.
TEST_F(BuilderTest, ArchiveNamesWithDoubleDotsAreEmbeddedAndExtracted) {
  // A name holding ".." inside it, unlike the bare names "." and "..".
  Spit(dir_ / "app..v2.jar", "PK two dots");
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n[archives]\nfiles = [\"app..v2.jar\"]\n");
  Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  ASSERT_EQ(r.code, 0) << r.err;
  PrintTo(dir_ / "out.exe", dir_ / "extracted");
  EXPECT_EQ(Slurp(dir_ / "extracted/app..v2.jar"), "PK two dots");
  EXPECT_NE(Slurp(dir_ / "extracted/app.toml").find("files = [\"app..v2.jar\"]"), std::string::npos);
}

namespace {

// The keys a configuration text sets or shows commented out ("# icon = ..."),
// by full name ("splash.bitmap"), each with whether a comment line comes
// right above it.
std::map<std::string, bool> KeysOf(const std::string& text) {
  // Walks the text line by line, remembering the current table prefix and the previous line.
  std::map<std::string, bool> keys;
  std::string table, previous;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    // A line of more than two characters starting with '[' is a table header. Everything between
    // its first and last character becomes the prefix, so "[splash]" gives "splash.".
    if (line.size() > 2 && line[0] == '[') {
      table = line.substr(1, line.size() - 2) + ".";
    } else if (std::size_t equals = line.find(" = "); equals != std::string::npos && line.find(' ') == equals) {
      // The value is whether the line right above starts with "# "; if a key appears again, the
      // later line overwrites it.
      keys[table + line.substr(0, equals)] = previous.rfind("# ", 0) == 0;
    } else if (line.rfind("# ", 0) == 0 && line.find(" = ") != std::string::npos && line.find(' ', 2) == line.find(" = ")) {
      keys[table + line.substr(2, line.find(" = ") - 2)] = previous.rfind("# ", 0) == 0;
    }
    // Every line becomes `previous`, blank ones included, so a blank line between a comment and
    // its key counts as no comment.
    previous = line;
  }
  return keys;
}

}  // namespace

TEST_F(BuilderTest, StarterConfigurationBuildsAsItIsWithEveryKeyAtItsDefaultAndCommented) {
  // --new takes the main class and prints a starter configuration on standard output.
  Result starter = Builder("--new com.example.Main");
  ASSERT_EQ(starter.code, 0) << starter.err;
  EXPECT_EQ(starter.err, "");
  Spit(dir_ / "starter.toml", starter.out);
  Spit(dir_ / "minimal.toml", "main-class = \"com.example.Main\"\n");
  for (const char* arch : kArchitectures) {
    SCOPED_TRACE(arch);
    Result r = Build(Base(arch), dir_ / "starter.toml", dir_ / "starter.exe");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    ASSERT_EQ(Build(Base(arch), dir_ / "minimal.toml", dir_ / "minimal.exe").code, 0);
    // The starter sets every key to its default, so it builds the same bytes as main-class alone.
    EXPECT_EQ(Slurp(dir_ / "starter.exe"), Slurp(dir_ / "minimal.exe"));
  }
  // Every key a launcher's printed configuration has, and the files, which
  // have no default and are shown commented out.
  std::map<std::string, bool> keys = KeysOf(starter.out);
  // The keys of a launcher's printout are the reference set.
  std::map<std::string, bool> printed = KeysOf(Builder("--print starter.exe").out);
  // The file keys have no default and are printed only when a file is embedded, so they are added
  // for the starter to show commented out.
  printed["icon"] = printed["archives.files"] = printed["splash.bitmap"] = true;
  for (const auto& [key, unused] : printed) {
    EXPECT_TRUE(keys.count(key)) << key << " is missing";
    EXPECT_TRUE(keys[key]) << key << " has no comment";
  }
  // The two sets must also be the same size.
  EXPECT_EQ(keys.size(), printed.size());
  // icon is shown commented out with a sample name, while files = [] is a live, empty array.
  for (const char* line : {"main-class = \"com.example.Main\"\n", "# icon = \"app.ico\"\n", "files = []\n",
                           "product-name = \"Main\"\n", "jvm-search-order = \"06712348\"\n"}) {
    EXPECT_NE(starter.out.find(line), std::string::npos) << line;
  }

  // An invalid class name given to --new is refused with exit 1 and nothing on standard output.
  Result bad = Builder("--new com.1x.Main");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "vantrel-build: --new: \"com.1x.Main\" is not a valid Java class name\n");
  EXPECT_EQ(bad.out, "");
}

// Without --launcher the builder takes the base launcher of --arch (default
// i686) from where it lies itself: installed, or in a build tree.
TEST_F(BuilderTest, BaseLaunchersAreFoundFromWhereTheBuilderLies) {
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n");
  for (const char* arch : kArchitectures) {
    // Reference outputs are built with an explicit --launcher, to be compared with builds that
    // find their base themselves.
    ASSERT_EQ(Build(Base(arch), dir_ / "app.toml", dir_ / (std::string("expected-") + arch + ".exe")).code, 0);
  }
  auto place = [&](const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  };
  // A struct local to this test; within it, the name hides the PE Layout declared above.
  struct Layout {
    const char* name;
    const char* builder;                            // below the test directory
    std::vector<std::pair<const char*, const char*>> files;  // fixture or "" (a CMake cache) -> place
    const char* i686;    // where the builder finds each base launcher
    const char* x86_64;
  };
  // An installed tree keeps the bases under share/vantrel/<arch>. In a build tree, empty
  // CMakeCache.txt files mark each build directory, and the host builder sits in a nested one. The
  // third builder sits in the bin folder of the 64-bit tree and finds the i686 tree beside it.
  const Layout layouts[] = {
      {"installed", "usr/bin/vantrel-build",
       {{"base-i686.exe", "usr/share/vantrel/i686/vantrel-base.exe"},
        {"base-x86_64.exe", "usr/share/vantrel/x86_64/vantrel-base.exe"}},
       "usr/share/vantrel/i686/vantrel-base.exe", "usr/share/vantrel/x86_64/vantrel-base.exe"},
      {"host builder of a build tree", "build/i686/host-builder/bin/vantrel-build",
       {{"", "build/i686/CMakeCache.txt"}, {"", "build/i686/host-builder/CMakeCache.txt"},
        {"base-i686.exe", "build/i686/bin/vantrel-base.exe"}, {"", "build/x86_64/CMakeCache.txt"},
        {"base-x86_64.exe", "build/x86_64/bin/vantrel-base.exe"}},
       "build/i686/bin/vantrel-base.exe", "build/x86_64/bin/vantrel-base.exe"},
      {"builder in the bin folder of a 64-bit tree", "out/x86_64/bin/vantrel-build",
       {{"", "out/x86_64/CMakeCache.txt"}, {"base-x86_64.exe", "out/x86_64/bin/vantrel-base.exe"},
        {"base-i686.exe", "out/i686/bin/vantrel-base.exe"}},
       "out/i686/bin/vantrel-base.exe", "out/x86_64/bin/vantrel-base.exe"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    fs::path builder = dir_ / layout.builder;
    // A copy of the real builder binary; it looks for base launchers from where it lies, so the
    // copy looks in the layout.
    place(kBuilder, builder);
    for (const auto& [fixture, to] : layout.files) {
      // An empty fixture name stands for an empty file placed at that path.
      if (*fixture) {
        place(kFixtures / fixture, dir_ / to);
      } else {
        fs::create_directories((dir_ / to).parent_path());
        Spit(dir_ / to, "");
      }
    }
    Result version = Shell("'" + builder.string() + "' --version");
    EXPECT_EQ(version.code, 0) << version.err;
    // VANTREL_VERSION is joined with adjacent string literals, so it must itself be a string
    // literal. --version lists each base launcher's version and where it was found.
    EXPECT_EQ(version.out, "vantrel-build " + std::string(VANTREL_VERSION) + "\n" +
                               "i686 base launcher: " VANTREL_VERSION " (" + (dir_ / layout.i686).string() + ")\n" +
                               "x86_64 base launcher: " VANTREL_VERSION " (" + (dir_ / layout.x86_64).string() + ")\n");
    for (const char* arch : kArchitectures) {
      SCOPED_TRACE(arch);
      // i686 is the default, so its run passes no --arch.
      std::string option = std::string(arch) == "i686" ? "" : " --arch x86_64";
      // There is no --launcher, so the base must come from the layout.
      Result r = Shell("'" + builder.string() + "' --config app.toml --output out.exe" + option);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out + r.err, "");
      EXPECT_EQ(Slurp(dir_ / "out.exe"), Slurp(dir_ / (std::string("expected-") + arch + ".exe")));
    }
  }

  // Nothing to find: one line saying where the builder looked and what helps.
  fs::path builder = dir_ / "opt/bin/vantrel-build";
  // A fourth place, opt, where no correct base is found.
  place(kBuilder, builder);
  // The x86_64 base is put where the i686 one is looked for: it is seen but not taken, and the
  // messages mark it "(64-bit)".
  place(Base("x86_64"), dir_ / "opt/share/vantrel/i686/vantrel-base.exe");
  struct Refusal {
    const char* options;
    std::string err;
  };
  // With an explicit --launcher, an architecture mismatch is refused too, and the message names
  // the path that was given.
  const Refusal refusals[] = {
      {"--config app.toml --output none.exe",
       "vantrel-build: no i686 base launcher found (looked for {}/opt/share/vantrel/i686/vantrel-base.exe (64-bit)); "
       "give one with --launcher BASE.exe, or choose the other with --arch x86_64\n"},
      {"--config app.toml --output none.exe --arch x86_64",
       "vantrel-build: no x86_64 base launcher found (looked for {}/opt/share/vantrel/x86_64/vantrel-base.exe); "
       "give one with --launcher BASE.exe, or choose the other with --arch i686\n"},
      {"--config app.toml --output none.exe --arch i686 --launcher {}/opt/share/vantrel/i686/vantrel-base.exe",
       "vantrel-build: {}/opt/share/vantrel/i686/vantrel-base.exe: a 64-bit launcher, but --arch i686 asks for a "
       "32-bit one\n"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.options);
    // The options hold "{}" as well, replaced by the test directory.
    Result r = Shell("'" + builder.string() + "' " + InDirectory(refusal.options));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, InDirectory(refusal.err));
    // No refusal may create the output.
    EXPECT_FALSE(fs::exists(dir_ / "none.exe"));
  }
  // --version still exits 0 when nothing is found, listing where it looked.
  Result version = Shell("'" + builder.string() + "' --version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, InDirectory("vantrel-build " VANTREL_VERSION "\n"
                                     "i686 base launcher: not found (looked for {}/opt/share/vantrel/i686/vantrel-base.exe (64-bit))\n"
                                     "x86_64 base launcher: not found (looked for {}/opt/share/vantrel/x86_64/vantrel-base.exe)\n"));
  // An unknown --arch is a usage error, so it exits with 2.
  Result usage = Shell("'" + builder.string() + "' --config app.toml --output none.exe --arch arm64");
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.err.rfind("vantrel-build: --arch arm64: give i686 or x86_64\nusage:", 0), 0u);
}
