// End-to-end tests of what vantrel-build takes from the manifest of the jar
// that holds the main class: the java9-options it writes (as --print shows
// them), the lines it prints, the jars it reads, and the damaged manifests
// it refuses. The jars are written here, stored or deflated by zlib.

#include <zlib.h>

#include <string>
#include <vector>

#include "tests/builder/builder_fixture.h"

namespace {

void Put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct Member {
  std::string name;
  std::string data;
  unsigned method = 8;  // 0 stored, 8 deflated (others: written stored, labelled so)
  // Damage: the directory's CRC made wrong; the stored bytes cut short by
  // this many (the directory saying so too); the stated size.
  bool wrongCrc = false;
  std::size_t cut = 0;
  std::uint32_t statedSize = 0;  // 0: the real one
};

// A zip archive with `members`, written the way jar tools write one.
std::string Zip(const std::vector<Member>& members) {
  std::string out, directory;
  for (const Member& m : members) {
    std::string bytes = m.method == 8 ? RawDeflate(m.data) : m.data;
    bytes.resize(bytes.size() - m.cut);
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    if (m.wrongCrc) crc ^= 1;
    std::uint32_t size = m.statedSize != 0 ? m.statedSize : static_cast<std::uint32_t>(m.data.size());
    auto fields = [&](std::string& to) {
      Put16(to, 20);  // version needed
      Put16(to, 0);   // flags
      Put16(to, m.method);
      Put32(to, 0);  // time and date
      Put32(to, crc);
      Put32(to, static_cast<std::uint32_t>(bytes.size()));
      Put32(to, size);
      Put16(to, static_cast<unsigned>(m.name.size()));
      Put16(to, 0);  // extra
    };
    std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    Put32(out, 0x04034B50);
    fields(out);
    out += m.name + bytes;
    Put32(directory, 0x02014B50);
    Put16(directory, 20);  // made by
    fields(directory);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += m.name;
  }
  std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<unsigned>(members.size()));
  Put16(out, static_cast<unsigned>(members.size()));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, directoryOffset);
  Put16(out, 0);
  return out;
}

const char kMainEntry[] = "com/example/app/Main.class";
const std::string kClassBytes = "\xCA\xFE\xBA\xBE class bytes";

// A jar holding the main class and, unless `manifest` is null, this manifest.
std::string AppJar(const char* manifest, unsigned method = 8) {
  std::vector<Member> members;
  if (manifest != nullptr) members.push_back({"META-INF/MANIFEST.MF", manifest, method});
  members.push_back({kMainEntry, kClassBytes, 8});
  return Zip(members);
}

class JarManifestTest : public BuilderTest {
 protected:
  // Builds dir_/app.toml (the main class com.example.app.Main and `toml`)
  // into dir_/out.exe; the result, and what --print says of java9-options.
  Result BuildApp(const std::string& toml, std::string* java9Options) {
    Spit(dir_ / "app.toml", "main-class = \"com.example.app.Main\"\n" + toml);
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
    if (r.code == 0) {
      std::string printed = Builder("--print '" + (dir_ / "out.exe").string() + "'").out;
      std::size_t at = printed.find("\njava9-options = ");
      *java9Options = printed.substr(at + 1, printed.find('\n', at + 1) - at - 1);
    }
    return r;
  }

  // Building with dir_/app.jar, which holds the main class, fails for its manifest.
  void ExpectRefusedWithJar(const std::string& jar, const std::string& problem) {
    Spit(dir_ / "app.jar", jar);
    ExpectRefused("main-class = \"com.example.app.Main\"\n[archives]\nfiles = [\"app.jar\"]\n",
                  "{}/app.jar: cannot read META-INF/MANIFEST.MF: " + problem);
  }
};

// The manifest's main section, as the manifest rules read it: 72-byte lines
// continued by a line that starts with a space, CR LF, LF or CR line ends.
TEST_F(JarManifestTest, ManifestAttributesBecomeJava9OptionsAfterTheConfiguredOnes) {
  struct Case {
    const char* what;
    const char* manifest;  // null: the jar has none
    unsigned method;
    const char* toml;      // more of the configuration
    const char* java9Options;
    const char* err;  // with {} for the test directory
  };
  const Case cases[] = {
      {"two packages, a continued line, deflated",
       "Manifest-Version: 1.0\r\nAdd-Opens: java.base/java.lang java.base/java.u\r\n til\r\nCreated-By: 17\r\n\r\n", 8, "",
       R"(java9-options = "--add-opens=java.base/java.lang=ALL-UNNAMED --add-opens=java.base/java.util=ALL-UNNAMED")", ""},
      {"stored, line feeds, after the configured options, nothing twice",
       "Manifest-Version: 1.0\nadd-exports: java.desktop/sun.awt java.base/jdk.internal.misc\nEnable-Native-Access: ALL-UNNAMED\n", 0,
       "java9-options = \"-Dx=1 --add-exports=java.desktop/sun.awt=ALL-UNNAMED\"\n",
       R"(java9-options = "-Dx=1 --add-exports=java.desktop/sun.awt=ALL-UNNAMED --add-exports=java.base/jdk.internal.misc=ALL-UNNAMED --enable-native-access=ALL-UNNAMED")",
       ""},
      {"carriage returns; an entry's section is not the main section",
       "Manifest-Version: 1.0\rAdd-Opens: java.base/java.io\r\rName: com/example/app/\rAdd-Opens: java.base/java.net\r", 8, "",
       R"(java9-options = "--add-opens=java.base/java.io=ALL-UNNAMED")", ""},
      {"what is not applied is said",
       "Manifest-Version: 1.0\nLauncher-Agent-Class: com.example.Agent\nSplashScreen-Image: images/splash.png\n"
       "Enable-Native-Access: com.example.lib\nAdd-Opens: java.base\n",
       8, "", R"(java9-options = "")",
       "vantrel-build: {}/app.jar: Launcher-Agent-Class com.example.Agent is not applied: the launcher starts no agent "
       "named by a manifest\n"
       "vantrel-build: {}/app.jar: SplashScreen-Image images/splash.png is not applied: give the launcher's splash as "
       "[splash] bitmap\n"
       "vantrel-build: {}/app.jar: Enable-Native-Access com.example.lib is not applied: the value can only be ALL-UNNAMED\n"
       "vantrel-build: {}/app.jar: Add-Opens java.base is not applied: not a module/package pair\n"},
      {"nothing to apply", "Manifest-Version: 1.0\r\nMain-Class: com.example.app.Main\r\n\r\n", 8,
       "java9-options = \"-Dx=1\"\n", R"(java9-options = "-Dx=1")", ""},
      {"no manifest", nullptr, 8, "", R"(java9-options = "")", ""},
      {"apply-jar-manifest = false",
       "Manifest-Version: 1.0\nAdd-Opens: java.base/java.lang\nLauncher-Agent-Class: com.example.Agent\n", 8,
       "apply-jar-manifest = false\n", R"(java9-options = "")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(dir_ / "app.jar", AppJar(c.manifest, c.method));
    std::string java9Options;
    Result r = BuildApp(std::string(c.toml) + "[archives]\nfiles = [\"app.jar\"]\n", &java9Options);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, InDirectory(c.err));
    EXPECT_EQ(java9Options, c.java9Options);
  }
}

// The first jar that holds the main class counts: the archives in their
// order, then the class path, whose relative entries are looked for beside
// the output launcher and else beside the configuration; a directory entry
// gives the jars below it. The class-path jars read are inputs of the build.
TEST_F(JarManifestTest, TheFirstJarHoldingTheMainClassIsRead) {
  auto opens = [](const char* package) {
    return std::string("Manifest-Version: 1.0\nAdd-Opens: java.base/") + package + "\n";
  };
  // With a manifest but not the class: passed over.
  Spit(dir_ / "other.jar", Zip({{"META-INF/MANIFEST.MF", opens("java.other")}, {"com/example/Other.class", kClassBytes}}));
  Spit(dir_ / "not-a-zip.jar", "PK not an archive");
  fs::create_directories(dir_ / "out/lib");
  fs::create_directories(dir_ / "conf/lib/deeper");
  fs::create_directories(dir_ / "conf/more");
  Spit(dir_ / "out/lib/app.jar", AppJar(opens("java.beside.output").c_str()));
  Spit(dir_ / "conf/lib/app.jar", AppJar(opens("java.beside.configuration").c_str()));
  Spit(dir_ / "conf/more/a.jar", Zip({{"x/Y.class", kClassBytes}}));
  Spit(dir_ / "conf/more/b.jar", AppJar(opens("java.in.folder").c_str()));
  Spit(dir_ / "conf/lib/deeper/app.jar", AppJar(opens("java.deeper").c_str()));
  struct Case {
    const char* toml;
    const char* package;  // whose options come out
    const char* classPathJar;  // read from the class path, among the depfile's inputs; null: none
  };
  const Case cases[] = {
      {"class-path = \"lib/app.jar\"\n[archives]\nfiles = [\"../other.jar\", \"../not-a-zip.jar\"]\n", "java.beside.output",
       "out/lib/app.jar"},
      {"class-path = \"%APP_HOME%\\\\app.jar;lib\\\\app.jar\"\n", "java.beside.output", "out/lib/app.jar"},
      {"class-path = \"missing.jar;more\"\n", "java.in.folder", "conf/more/b.jar"},
      {"class-path = \"lib/deeper\"\n", "java.deeper", "conf/lib/deeper/app.jar"},
      {"class-path = \"lib/app.jar\"\n[archives]\nfiles = [\"lib/deeper/app.jar\"]\n", "java.deeper", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    // The output goes to out/, the configuration lies in conf/.
    Spit(dir_ / "conf/app.toml", std::string("main-class = \"com.example.app.Main\"\n") + c.toml);
    Result r = Builder("--launcher '" + Base("i686").string() + "' --config conf/app.toml --output out/app.exe --depfile out/app.d");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::string printed = Builder("--print out/app.exe").out;
    EXPECT_NE(printed.find(std::string("\njava9-options = \"--add-opens=java.base/") + c.package + "=ALL-UNNAMED\"\n"),
              std::string::npos)
        << printed;
    std::string depfile = Slurp(dir_ / "out/app.d");
    if (c.classPathJar != nullptr) {
      EXPECT_NE(depfile.find(c.classPathJar), std::string::npos) << depfile;
    }
  }
}

// A manifest that cannot be read whole stops the build with one line that
// names the jar, and no launcher is written.
TEST_F(JarManifestTest, AManifestThatCannotBeReadStopsTheBuild) {
  const std::string manifest = "Manifest-Version: 1.0\nAdd-Opens: java.base/java.lang\n";
  const std::string large(std::size_t{1} << 20, 'x');
  struct Case {
    Member member;
    const char* problem;
  };
  const Case cases[] = {
      {{"META-INF/MANIFEST.MF", manifest, 8, true}, "its CRC-32 does not match its data"},
      {{"META-INF/MANIFEST.MF", manifest, 0, true}, "its CRC-32 does not match its data"},
      {{"META-INF/MANIFEST.MF", manifest, 8, false, 6}, "its deflated data ends early"},
      {{"META-INF/MANIFEST.MF", manifest, 8, false, 0, 20}, "it inflates to more than the size its directory entry states"},
      {{"META-INF/MANIFEST.MF", manifest, 12}, "it is compressed with method 12; only stored (0) and deflated (8) members can be read"},
      {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n" + large + "\n", 8}, "it is larger than 1 MB, the most a manifest may be"},
      {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nAdd-Opens:java.base/java.lang\n", 8},
       "its line 2 is not \"Name: value\""},
      {{"META-INF/MANIFEST.MF", " java.base/java.lang\n", 0}, "its line 1 continues no header"},
      {{"META-INF/MANIFEST.MF", manifest, 0, false, 4}, "its sizes in the central directory differ, which a stored member's cannot"},
  };
  for (const Case& c : cases) ExpectRefusedWithJar(Zip({c.member, {kMainEntry, kClassBytes}}), c.problem);
}

// --print shows the applied options as java9-options and apply-jar-manifest
// as false, and building from it gives the same launcher; applying the
// manifest once more adds nothing either.
TEST_F(JarManifestTest, PrintedConfigurationRebuildsTheSameLauncher) {
  Spit(dir_ / "app.jar", AppJar("Manifest-Version: 1.0\nAdd-Opens: java.base/java.lang\nEnable-Native-Access: ALL-UNNAMED\n"));
  std::string java9Options;
  ASSERT_EQ(BuildApp("java9-options = \"-Dx=1\"\n[archives]\nfiles = [\"app.jar\"]\n", &java9Options).code, 0);
  fs::path printed = PrintTo(dir_ / "out.exe", dir_ / "printed");
  std::string text = Slurp(printed);
  const std::string lines =
      "\njava9-options = \"-Dx=1 --add-opens=java.base/java.lang=ALL-UNNAMED --enable-native-access=ALL-UNNAMED\"\n"
      "apply-jar-manifest = false\n";
  std::size_t at = text.find(lines);
  ASSERT_NE(at, std::string::npos) << text;
  Result again = Build(Base("i686"), printed, dir_ / "again.exe");
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(Slurp(dir_ / "again.exe"), Slurp(dir_ / "out.exe"));

  Spit(printed, text.replace(text.find("apply-jar-manifest = false", at), 26, "apply-jar-manifest = true"));
  ASSERT_EQ(Build(Base("i686"), printed, dir_ / "applied-again.exe").code, 0);
  EXPECT_EQ(Slurp(dir_ / "applied-again.exe"), Slurp(dir_ / "out.exe"));
}

}  // namespace
