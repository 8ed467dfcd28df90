// End-to-end tests of what vantrel-build checks in a configuration before it
// writes a launcher, and of what it reads back from a launcher that another
// tool changed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/scramble.h"
#include "tests/builder/builder_fixture.h"
#include "tools/builder/file_io.h"
#include "tools/builder/pe_image.h"
#include "tools/builder/resources.h"

namespace {

// The fixture of this file's own suite.
class BuilderCheckTest : public BuilderTest {};

// An option text is split into arguments at run time: a tab or line feed
// that TOML made of a Windows path would reach main inside an argument.
// The service's switches are compared with one whole argument, its name is
// a registry key, and its dependencies a list that ends at an empty entry.
// A second start is forwarded to a method named by its class and name.
TEST_F(BuilderCheckTest, OptionTextsAndServiceSettingsThatCannotWorkAreRefused) {
  auto NotAMethod = [](const std::string& method, int line) {
    return "{}/app.toml:" + std::to_string(line) + ": forward-method: \"" + method +
           "\" is not a Java class name and a method name after a dot, such as \"com.example.Main.secondStart\"";
  };
  struct Case {
    std::string toml;
    std::string message;
  };
  const Case cases[] = {
      {R"(app-options = "--out C:\temp\new")",
       R"({}/app.toml:2: app-options: holds a tab, which is what \t means in a double-quoted string; )"
       R"(write '--out C:\temp\new', "--out C:\\temp\\new" or "--out C:/temp/new")"},
      {R"(jvm-options = "-Dlog=logs\run.log")",
       R"({}/app.toml:2: jvm-options: holds a carriage return, which is what \r means in a double-quoted string; )"
       R"(write '-Dlog=logs\run.log', "-Dlog=logs\\run.log" or "-Dlog=logs/run.log")"},
      {R"(static-options = "--in \"data\new\"")",
       R"({}/app.toml:2: static-options: holds the control character U+000A; )"
       R"(write a Windows path as 'lib\new.jar', "lib\\new.jar" or "lib/new.jar")"},
      {"[service]\nstart-arguments = \"--dir C:\\\\x\\new\"",
       R"({}/app.toml:3: service.start-arguments: holds a line feed, which is what \n means in a double-quoted string; )"
       R"(write '--dir C:\x\new', "--dir C:\\x\\new" or "--dir C:/x/new")"},
      {"[service]\nstop-arguments = \"stop\\tnow\"",
       R"({}/app.toml:3: service.stop-arguments: holds a tab, which is what \t means in a double-quoted string; )"
       R"(write 'stop\tnow', "stop\\tnow" or "stop/tnow")"},
      {"[service]\nname = \"Example/Service\"",
       R"({}/app.toml:3: service.name: may not hold / or \, which Windows refuses in a service name)"},
      {"[service]\nname = 'Example\\Service'",
       R"({}/app.toml:3: service.name: may not hold / or \, which Windows refuses in a service name)"},
      {"[service]\nname = 'The \"Example\"'", "{}/app.toml:3: service.name: may not hold a double quote"},
      {"[service]\nname = \" Example\"", "{}/app.toml:3: service.name: may not start or end with a blank"},
      {"[service]\nname = \"Example \"", "{}/app.toml:3: service.name: may not start or end with a blank"},
      {"[service]\nname = \"" + std::string(257, 'n') + "\"",
       "{}/app.toml:3: service.name: is longer than 256 characters, the most Windows allows for a service name"},
      {"[service]\ninstall-switch = \"\"", "{}/app.toml:3: service.install-switch: may not be empty"},
      {"[service]\nrun-switch = \"-run service\"",
       "{}/app.toml:3: service.run-switch: may not hold a blank or a double quote: the switch is compared with one "
       "whole argument"},
      {"[service]\nuninstall-switch = '\"-remove\"'",
       "{}/app.toml:3: service.uninstall-switch: may not hold a blank or a double quote: the switch is compared with "
       "one whole argument"},
      {"[service]\nuninstall-switch = \"-install\"",
       "{}/app.toml:3: service.uninstall-switch: is the same as service.install-switch"},
      {"[service]\ninstall-switch = \"-startlauncherinservicemode\"",
       "{}/app.toml:3: service.install-switch: is the same as service.run-switch"},
      {"[service]\ninstall-switch = \"-a\"\nrun-switch = \"-a\"",
       "{}/app.toml:4: service.run-switch: is the same as service.install-switch"},
      {"[service]\ndependencies = \"Tcpip;;Dnscache\"",
       "{}/app.toml:3: service.dependencies: has an empty entry (a \";\" at the start or end, or two in a row), "
       "which would end the list there"},
      {"[service]\ndependencies = \";Tcpip\"",
       "{}/app.toml:3: service.dependencies: has an empty entry (a \";\" at the start or end, or two in a row), "
       "which would end the list there"},
      {"allow-multiple-instances = false\non-second-start = \"forward\"",
       "{}/app.toml:3: on-second-start: \"forward\" needs forward-method, the static method(String[]) that takes a "
       "second start's arguments, such as \"com.example.Main.secondStart\""},
      {"on-second-start = \"forward\"\nforward-method = \"\"",
       "{}/app.toml:2: on-second-start: \"forward\" needs forward-method, the static method(String[]) that takes a "
       "second start's arguments, such as \"com.example.Main.secondStart\""},
      {"on-second-start = \"forward\"\nforward-method = \"secondStart\"", NotAMethod("secondStart", 3)},
      {"forward-method = \"com.example.Main.\"", NotAMethod("com.example.Main.", 2)},
      {"forward-method = \"com.example..secondStart\"", NotAMethod("com.example..secondStart", 2)},
      {"forward-method = \"com.example.Main.second-start\"", NotAMethod("com.example.Main.second-start", 2)},
      {"forward-method = \"com.example.Main.new\"", NotAMethod("com.example.Main.new", 2)},
      {"forward-method = \"com.example.Main.secondStart()\"", NotAMethod("com.example.Main.secondStart()", 2)},
      {"forward-method = \" com.example.Main.secondStart\"", NotAMethod(" com.example.Main.secondStart", 2)},
  };
  for (const Case& c : cases) ExpectRefused(std::string("main-class = \"a.Main\"\n") + c.toml + "\n", c.message);

  // What Windows takes: blanks inside a name, switches of any other text.
  Spit(dir_ / "app.toml",
       "main-class = \"a.Main\"\napp-options = '--out C:\\temp\\new'\non-second-start = \"forward\"\n"
       "forward-method = \"Main.secondStart\"\n[service]\nname = \"Example Service\"\n"
       "install-switch = \"/install\"\ndependencies = \"Tcpip;Dnscache\"\n");
  Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// The instance id becomes a folder's name and a mutex's: anything Windows
// refuses in either, or that would name another folder or a device, is
// refused when building. The AppUserModelID is held to Windows's limits.
TEST_F(BuilderCheckTest, InstanceIdAndAppUserModelIdAreNamesWindowsTakes) {
  const std::string folder =
      "{}/app.toml:2: instance-id: must be a name Windows allows for a folder: none of \\ / : * ? \" < > | ; or "
      "control characters, no dot or space at the end, no device name such as NUL or COM1";
  for (const char* id : {"a/b", "Global\\\\App", "App:1", "App*", "App?", "A<b>", "A|b", "A;b", "App.", "App ", "..",
                         "NUL", "com1.txt"}) {
    ExpectRefused(std::string("main-class = \"a.Main\"\ninstance-id = \"") + id + "\"\n", folder);
  }
  ExpectRefused("main-class = \"a.Main\"\ninstance-id = \"" + std::string(129, 'i') + "\"\n",
                "{}/app.toml:2: instance-id: is longer than 128 characters");
  ExpectRefused("main-class = \"a.Main\"\napp-user-model-id = \"Example Editor\"\n",
                "{}/app.toml:2: app-user-model-id: may not hold a space");
  ExpectRefused("main-class = \"a.Main\"\napp-user-model-id = \"" + std::string(129, 'e') + "\"\n",
                "{}/app.toml:2: app-user-model-id: is longer than 128 characters, the most Windows allows");

  // At the limits, and beyond ASCII.
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\ninstance-id = \"" + std::string(127, 'i') + "\u00C9\"\n" +
                              "app-user-model-id = \"Example.Édition." + std::string(112, 'e') + "\"\n");
  Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// The TOML library is shown each awkward character as one of the private-use
// characters U+F0000 to U+F0BCA: one the file itself holds in a value would
// come back as another character, so it is refused, whether written as it is
// or as an escape; in a comment it changes nothing.
TEST_F(BuilderCheckTest, PrivateUseCharactersTheReaderBorrowsAreRefusedInValuesOnly) {
  const char kRange[] = ", one of the private-use characters U+F0000 to U+F0BCA, which a configuration cannot hold";
  struct Case {
    const char* toml;
    std::string message;
  };
  const Case cases[] = {
      {"[version]\ncomments = \"\\U000F0001\"", std::string("{}/app.toml:3: holds U+F0001") + kRange},
      {"[version]\ncomments = \"\"\"\nicons:\n \\U000f0bca\"\"\"", std::string("{}/app.toml:5: holds U+F0BCA") + kRange},
      {"[version]\ncomments = 'x\xF3\xB0\x80\x81'", std::string("{}/app.toml:3: holds U+F0001") + kRange},
  };
  for (const Case& c : cases) ExpectRefused(std::string("main-class = \"a.Main\"\n") + c.toml + "\n", c.message);

  Spit(dir_ / "app.toml",
       "main-class = \"a.Main\" # an icon font's glyph: \xF3\xB0\x80\x81\n"
       "[version]\n"
       "comments = \"\\U000F0BCB \\\\U000F0001 \xC3\xA9\"\n"
       "legal-copyright = '\\U000F0001'\n");
  Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
  ASSERT_EQ(r.code, 0) << r.err;
  r = Builder("--print out.exe");
  EXPECT_NE(r.out.find("\ncomments = \"\xF3\xB0\xAF\x8B \\\\U000F0001 \xC3\xA9\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nlegal-copyright = \"\\\\U000F0001\"\n"), std::string::npos) << r.out;
}

// The starter configuration is UTF-8, so --new takes what a UTF-8 launcher
// takes, a letter beyond U+FFFF too (the launcher hands the runtime the
// modified UTF-8 it finds classes by).
TEST_F(BuilderCheckTest, MainClassesAreCheckedAsTheUtf8TheLauncherStores) {
  const char* names[] = {"de.firma.Gr\xC3\xB6\xC3\x9F" "e", "a.\xF0\x9D\x92\x9Cpp"};  // Größe; a.𝒜pp, U+1D49C
  for (const char* name : names) {
    Result starter = Builder(std::string("--new ") + name);
    ASSERT_EQ(starter.code, 0) << name << ": " << starter.err;
    EXPECT_NE(starter.out.find(std::string("\nmain-class = \"") + name + "\"\n"), std::string::npos);
    Spit(dir_ / "app.toml", starter.out);
    fs::remove(dir_ / "out.exe");
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    EXPECT_NE(Builder("--print out.exe").out.find(std::string("\nmain-class = \"") + name + "\"\n"),
              std::string::npos)
        << name;
  }
}

// NTFS compares names after upper-casing them with its own table, beyond
// ASCII too: two such archives would be extracted into one file.
TEST_F(BuilderCheckTest, ArchiveNamesThatDifferOnlyInCaseAreRefused) {
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  struct Case {
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"\xC3\x84.jar", "\xC3\xA4.jar"},                             // Ä.jar, ä.jar
      {"\xD0\x96\xD1\x83\xD0\xBA.jar", "\xD0\xB6\xD1\x83\xD0\xBA.JAR"},  // Жук.jar, жук.JAR
      {"App.jar", "aPP.jar"},
  };
  for (const Case& c : cases) {
    Spit(dir_ / "a" / c.first, "PK first");
    Spit(dir_ / "b" / c.second, "PK second");
    ExpectRefused(std::string("main-class = \"a.Main\"\n[archives]\nfiles = [\"a/") + c.first + "\", \"b/" + c.second +
                      "\"]\n",
                  std::string("{}/app.toml:3: archives.files: ") + c.first + " and " + c.second +
                      " are one file name on Windows, which ignores case");
  }
  // Letters without a case of their own stay apart.
  Spit(dir_ / "a/\xC3\x9F.jar", "PK sharp s");  // ß.jar beside ss.jar
  Spit(dir_ / "b/ss.jar", "PK double s");
  Spit(dir_ / "app.toml", "main-class = \"a.Main\"\n[archives]\nfiles = [\"a/\xC3\x9F.jar\", \"b/ss.jar\"]\n");
  EXPECT_EQ(Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe").code, 0);
}

// The archives are extracted into a folder named after the stored main class
// (two hexadecimal digits a byte), which a long class name can make longer
// than Windows allows: the build goes on and says so.
TEST_F(BuilderCheckTest, ExtractionPathsTooLongForWindowsAreBuiltWithAWarning) {
  Spit(dir_ / "app.jar", "PK");
  const std::string longName = std::string(56, 'n') + ".jar";
  Spit(dir_ / longName, "PK");
  const std::string veryLongClass = "a." + std::string(126, 'M');  // 128 bytes: a folder name of 256
  const std::string longClass = "a." + std::string(98, 'M');       // 100 bytes: 200
  struct Case {
    std::string toml;
    std::string warning;  // "" for none
  };
  const Case cases[] = {
      {"main-class = \"" + veryLongClass + "\"\n[archives]\nfiles = [\"app.jar\"]\n",
       "{}/app.toml:1: main-class: warning: the archives are extracted into a folder named after the main class, "
       "whose name of 256 characters is longer than the 255 a file name may have on Windows: the launcher cannot "
       "extract them"},
      {"main-class = \"" + longClass + "\"\n[archives]\nfiles = [\"" + longName + "\"]\nextraction = \"subdirectory\"\n",
       "{}/app.toml:1: main-class: warning: an archive is written as .\\" + ScrambleText(longClass) + "\\" + longName +
           ".vtpart (270 characters) while it is extracted, longer than the 259 a path may have on Windows: the "
           "launcher cannot extract it; shorten the main class or the archive's name"},
      {"main-class = \"" + longClass + "\"\n[archives]\nfiles = [\"" + longName + "\"]\n",
       "{}/app.toml:1: main-class: warning: an archive is written as C:\\Users\\USERNAME\\AppData\\Local\\Temp\\" +
           ScrambleText(longClass) + "\\" + longName +
           ".vtpart (305 characters) while it is extracted, longer than the 259 a path may have on Windows: the "
           "launcher cannot extract it; shorten the main class or the archive's name, or extract into the "
           "executable's directory"},
      // Extracted beside the executable, or nothing to extract: no folder.
      {"main-class = \"" + veryLongClass + "\"\n[archives]\nfiles = [\"app.jar\"]\nextraction = \"executable-directory\"\n", ""},
      {"main-class = \"" + veryLongClass + "\"\n", ""},
      {"main-class = \"" + longClass + "\"\n[archives]\nfiles = [\"app.jar\"]\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toml);
    Spit(dir_ / "app.toml", c.toml);
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "out.exe");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, c.warning.empty() ? "" : "vantrel-build: " + InDirectory(c.warning) + "\n");
    EXPECT_TRUE(fs::exists(dir_ / "out.exe"));
  }
}

// A manifest rewritten by another tool still says how the launcher runs:
// --print reads its settings, says that it is not the builder's, and a build
// from what it printed keeps UTF-8 and elevation.
TEST_F(BuilderCheckTest, ManifestsEditedByOtherToolsAreReadForTheirSettings) {
  Spit(dir_ / "app.toml",
       "main-class = \"a.Main\"\n[messages]\njava-not-found = \"\xD0\x9D\xD0\xB5\xD1\x82 Java\"\n"
       "[manifest]\nexecution-level = \"highestAvailable\"\ndpi-awareness = \"system\"\n");
  ASSERT_EQ(Build(Base("i686"), dir_ / "app.toml", dir_ / "built.exe").code, 0);
  PeImage built(ReadWholeFile(dir_ / "built.exe"), "built.exe");
  struct Case {
    const char* what;
    std::string manifest;
    std::vector<std::string> printed;
    const char* warning;
  };
  const std::string edited =
      "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r\n"
      "<!-- merged by a manifest tool -->\r\n"
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\" "
      "xmlns:asmv3=\"urn:schemas-microsoft-com:asm.v3\">\r\n"
      "  <asmv3:trustInfo><asmv3:security><asmv3:requestedPrivileges>\r\n"
      "    <asmv3:requestedExecutionLevel uiAccess='false' level='highestAvailable' />\r\n"
      "  </asmv3:requestedPrivileges></asmv3:security></asmv3:trustInfo>\r\n"
      "  <asmv3:application><asmv3:windowsSettings>\r\n"
      "    <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\"> true </dpiAware>\r\n"
      "    <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>\r\n"
      "  </asmv3:windowsSettings></asmv3:application>\r\n"
      "</assembly>\r\n";
  const char kNotOurs[] =
      "vantrel-build: edited.exe: warning: its manifest is not one vantrel-build writes; the manifest settings "
      "printed are read from it, and a build from them writes the builder's own manifest with those settings\n";
  const Case cases[] = {
      {"another tool's layout", edited,
       {"execution-level = \"highestAvailable\"\n", "dpi-awareness = \"system\"\n", "code-page = \"utf-8\"\n",
        "java-not-found = \"\xD0\x9D\xD0\xB5\xD1\x82 Java\"\n"},
       kNotOurs},
      {"the newer DPI element first",
       "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\"><application><windowsSettings>"
       "<dpiAware>true</dpiAware><dpiAwareness>PerMonitorV2, PerMonitor</dpiAwareness>"
       "<activeCodePage>UTF-8</activeCodePage></windowsSettings></application></assembly>",
       {"execution-level = \"asInvoker\"\n", "dpi-awareness = \"per-monitor-v2\"\n", "code-page = \"utf-8\"\n"},
       kNotOurs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Resource> resources = built.ReadResources();
    for (Resource& resource : resources) {
      if (!resource.type.IsName() && resource.type.id == kRtManifest) resource.data.assign(c.manifest.begin(), c.manifest.end());
    }
    std::vector<std::uint8_t> bytes = ConfiguredImage(built, resources).ToBytes();
    Spit(dir_ / "edited.exe", std::string(bytes.begin(), bytes.end()));
    Result r = Builder("--print edited.exe");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, c.warning);
    for (const std::string& line : c.printed) EXPECT_NE(r.out.find("\n" + line), std::string::npos) << line << r.out;
  }
  // Not XML at all (Windows refuses to start such a program): the defaults.
  Spit(dir_ / "plain.toml", "main-class = \"a.Main\"\n");
  ASSERT_EQ(Build(Base("i686"), dir_ / "plain.toml", dir_ / "plain.exe").code, 0);
  PeImage plain(ReadWholeFile(dir_ / "plain.exe"), "plain.exe");
  std::vector<Resource> broken = plain.ReadResources();
  for (Resource& resource : broken) {
    if (!resource.type.IsName() && resource.type.id == kRtManifest) resource.data = {'<', 'a', 's', 's', 'e', 'm', 'b', 'l', 'y', '>'};
  }
  std::vector<std::uint8_t> brokenBytes = ConfiguredImage(plain, broken).ToBytes();
  Spit(dir_ / "edited.exe", std::string(brokenBytes.begin(), brokenBytes.end()));
  Result r = Builder("--print edited.exe");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "vantrel-build: edited.exe: warning: its manifest is not well-formed XML; the manifest settings "
                   "printed are the builder's defaults\n");
  EXPECT_NE(r.out.find("\ncode-page = \"system\"\n"), std::string::npos);

  // Built again from the first one's printed configuration: the builder's
  // own manifest with the settings read.
  std::vector<Resource> resources = built.ReadResources();
  for (Resource& resource : resources) {
    if (!resource.type.IsName() && resource.type.id == kRtManifest) resource.data.assign(edited.begin(), edited.end());
  }
  std::vector<std::uint8_t> bytes = ConfiguredImage(built, resources).ToBytes();
  Spit(dir_ / "edited.exe", std::string(bytes.begin(), bytes.end()));
  Spit(dir_ / "again.toml", Builder("--print edited.exe").out);
  ASSERT_EQ(Build(Base("i686"), dir_ / "again.toml", dir_ / "again.exe").code, 0);
  EXPECT_EQ(Slurp(dir_ / "again.exe"), Slurp(dir_ / "built.exe"));
}

// restart-exit-codes: full 32-bit codes, stored as the signed numbers the
// launcher compares; --print gives the array back, and a build from it is
// the same launcher.
TEST_F(BuilderCheckTest, RestartExitCodesAreThirtyTwoBitIntegers) {
  const char* problem = "must be an array of integers from -2147483648 to 4294967295";
  for (const char* value : {"3", "[\"3\"]", "[3, 4294967296]", "[-2147483649]", "[3.0]", "[[3]]"}) {
    ExpectRefused(std::string("main-class = \"a.Main\"\nrestart-exit-codes = ") + value + "\n",
                  std::string("{}/app.toml:2: restart-exit-codes: ") + problem);
  }
  struct Case {
    const char* value;
    const char* printed;
  };
  const Case cases[] = {
      {"[3, 17, -1]", "[3, 17, -1]"},
      {"[4294967295, 0xC0000005, 2147483647, -2147483648, 0]", "[-1, -1073741819, 2147483647, -2147483648, 0]"},
      {"[]", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Spit(dir_ / "app.toml", std::string("main-class = \"a.Main\"\nrestart-exit-codes = ") + c.value + "\n");
    Result r = Build(Base("i686"), dir_ / "app.toml", dir_ / "built.exe");
    ASSERT_EQ(r.code, 0) << r.err;
    Result printed = Builder("--print built.exe");
    ASSERT_EQ(printed.code, 0) << printed.err;
    EXPECT_NE(printed.out.find(std::string("\nrestart-exit-codes = ") + c.printed + "\n"), std::string::npos)
        << printed.out;
    Spit(dir_ / "again.toml", printed.out);
    ASSERT_EQ(Build(Base("i686"), dir_ / "again.toml", dir_ / "again.exe").code, 0);
    EXPECT_EQ(Slurp(dir_ / "again.exe"), Slurp(dir_ / "built.exe"));
  }
  // A starter configuration holds the key with its default and what it does.
  Result starter = Builder("--new a.Main");
  EXPECT_NE(starter.out.find("# Exit codes after which the launcher starts the application again, e.g. [3]:\n"),
            std::string::npos);
  EXPECT_NE(starter.out.find("\nrestart-exit-codes = []\n"), std::string::npos) << starter.out;
}

}  // namespace
