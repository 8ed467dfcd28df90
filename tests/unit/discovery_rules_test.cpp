// Which installed runtimes the search accepts: the version rule and the
// processor check of a runtime library.

#include "runtime/discovery_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One candidate version text checked against a requirement written in hexadecimal, with the
// expected verdict.
struct VersionCase {
  const char* candidate;
  const char* requirement;
  bool accepted;
};

TEST(JavaVersionRule, NewerPassesOlderFails) {
  const VersionCase cases[] = {
      {"1.5", "0x00010006", false},
      {"1.5.0_22", "0x00010006", false},
      {"1.6", "0x00010006", true},
      {"1.6.0_20", "0x00010006", true},
      {"1.8.0_392", "0x00010006", true},
      {"1.10", "0x00010006", true},
      {"2.0", "0x00010006", true},
      {"9", "0x00010006", true},
      {"11.0.2", "0x00010006", true},
      {"17", "0x00010006", true},
      {"21.0.1", "0x00010006", true},
      {"17.0.9.9-hotspot", "0x00010006", true},
      {"11", "0x00110000", false},
      {"1.8", "0x00110000", false},
      {"17", "0x00110000", true},
      {"21.0.1", "0x00110000", true},
      {"1.8", "0x00010008", true},
      {"1.7.0_80", "0x00010008", false},
      // Not a version at all.
      {"", "0x00010006", false},
      {"zulu-17", "0x00010006", false},
      {"CurrentVersion", "0x00010006", false},
      // No requirement that can be read: every version passes.
      {"1.1", "", true},
      {"1.1", "xyz", true},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(IsJavaVersionAcceptable(c.candidate, c.requirement), c.accepted)
        << '"' << c.candidate << "\" against " << c.requirement;
  }
}

// The upper 16 bits give the major and the lower 16 the minor. 0x00010006 splits into 1 and 6, and
// "00150000" without a prefix splits into 0x15 = 21 and 0.
TEST(JavaVersionRule, RequirementSplitsIntoMajorAndMinor) {
  JavaVersion required = RequiredJavaVersion("0x00010006");
  EXPECT_EQ(required.major, 1);
  EXPECT_EQ(required.minor, 6);
  required = RequiredJavaVersion("00150000");
  EXPECT_EQ(required.major, 21);
  EXPECT_EQ(required.minor, 0);
}

// Writes bytes to a fresh file in the test's temporary directory.
std::string WriteFile(const char* name, const std::vector<unsigned char>& bytes) {
  // TempDir already ends with a separator, so the name is appended directly.
  std::string path = testing::TempDir() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // With no bytes, fwrite is skipped, which leaves an empty file.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

// The smallest header the check reads: "MZ", e_lfanew at 0x3C, then "PE\0\0"
// and the machine field.
std::vector<unsigned char> PeImage(unsigned machine, unsigned headerOffset = 0x80) {
  // Every byte not set below is zero, including the two bytes that complete the "PE\0\0"
  // signature.
  std::vector<unsigned char> bytes(headerOffset + 24, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // The header offset is stored little-endian at 0x3C. The x64 image uses 0x100, which needs both
  // bytes.
  bytes[0x3C] = static_cast<unsigned char>(headerOffset);
  bytes[0x3D] = static_cast<unsigned char>(headerOffset >> 8);
  bytes[headerOffset] = 'P';
  bytes[headerOffset + 1] = 'E';
  // The machine field, also little-endian, follows the four-byte signature, so it needs offset + 6
  // bytes.
  bytes[headerOffset + 4] = static_cast<unsigned char>(machine);
  bytes[headerOffset + 5] = static_cast<unsigned char>(machine >> 8);
  return bytes;
}

// ReadPeMachine gives the machine field, or 0 when the file cannot be read as an image.
// IsBuiltForOtherMachine refuses only when a machine was read and it differs from the one given.
TEST(RuntimeMachineCheck, OnlyAReadableImageForAnotherMachineIsRefused) {
  std::string x86 = WriteFile("x86.dll", PeImage(0x014C));
  std::string x64 = WriteFile("x64.dll", PeImage(0x8664, 0x100));
  EXPECT_EQ(ReadPeMachine(x86.c_str()), 0x014C);
  EXPECT_EQ(ReadPeMachine(x64.c_str()), 0x8664);
  EXPECT_FALSE(IsBuiltForOtherMachine(x86.c_str(), 0x014C));
  EXPECT_TRUE(IsBuiltForOtherMachine(x86.c_str(), 0x8664));
  EXPECT_TRUE(IsBuiltForOtherMachine(x64.c_str(), 0x014C));

  // Not images, or cut short: the loader decides about them.
  std::vector<unsigned char> noSignature = PeImage(0x8664);
  // Breaking the 'P' leaves a valid header offset that points at no signature.
  noSignature[0x80] = 'X';
  std::vector<unsigned char> cut = PeImage(0x8664);
  // The file ends at 0x83, inside the signature and before the machine field at 0x84.
  cut.resize(0x83);
  const std::string others[] = {
      WriteFile("empty.dll", {}),
      WriteFile("text.dll", std::vector<unsigned char>(100, 'a')),
      WriteFile("nosig.dll", noSignature),
      WriteFile("cut.dll", cut),
      testing::TempDir() + "missing.dll",
  };
  for (const std::string& path : others) {
    EXPECT_EQ(ReadPeMachine(path.c_str()), 0) << path;
    EXPECT_FALSE(IsBuiltForOtherMachine(path.c_str(), 0x014C)) << path;
  }
}

struct MaxVersionCase {
  JavaVersion version;
  const char* max;
  bool above;
};

// Only the parts written in the maximum are compared. "17" ignores the minor, so 17.9 is not above
// it, while "11.0" puts 11.1 above it. Against "1.8", version 9.0 is above on its major alone.
// Major 0 counts as unknown and is never above.
TEST(JavaMaxVersionRule, OnlyTheNumbersWrittenAreCompared) {
  const MaxVersionCase cases[] = {
      {{17, 0}, "17", false},
      {{17, 9}, "17", false},
      {{21, 0}, "17", true},
      {{11, 0}, "17", false},
      {{1, 8}, "17", false},
      {{11, 0}, "11.0", false},
      {{11, 1}, "11.0", true},
      {{1, 8}, "1.8", false},
      {{1, 7}, "1.8", false},
      {{1, 9}, "1.8", true},
      {{9, 0}, "1.8", true},
      {{1, 8}, "1", false},
      // Unknown versions and no maximum that can be read: nothing is above.
      {{0, 0}, "1.8", false},
      {{21, 0}, "", false},
      {{21, 0}, "latest", false},
  };
  for (const MaxVersionCase& c : cases) {
    EXPECT_EQ(IsAboveMaxVersion(c.version, c.max), c.above)
        << c.version.major << '.' << c.version.minor << " against \"" << c.max << '"';
  }
}

struct ReleaseCase {
  const char* text;
  const char* versionText;  // null: no version
  JavaVersion version;
};

// Only a line that starts exactly with JAVA_VERSION= counts, so a leading blank or
// JAVA_RUNTIME_VERSION does not. Quotes are optional and both \n and \r\n end lines. Major and
// minor come from the kept text: "1.8.0_392" gives 1 and 8, and "17.0.15" gives 17 and 0. A major
// of 0, as in "0.9", is refused.
TEST(RuntimeReleaseFile, NamesTheVersionInJavaVersion) {
  const ReleaseCase cases[] = {
      {"IMPLEMENTOR=\"Debian\"\nJAVA_RUNTIME_VERSION=\"17.0.15+6\"\nJAVA_VERSION=\"17.0.15\"\n"
       "JAVA_VERSION_DATE=\"2025-04-15\"\n",
       "17.0.15", {17, 0}},
      {"JAVA_VERSION=\"21\"\r\nMODULES=\"java.base\"\r\n", "21", {21, 0}},
      {"JAVA_VERSION=11.0.2\r\n", "11.0.2", {11, 0}},
      {"JAVA_VERSION=\"1.8.0_392\"", "1.8.0_392", {1, 8}},
      {"OS_NAME=\"Windows\"\nJAVA_VERSION=\"9\"", "9", {9, 0}},
      // No key, another key, or a value that is no version.
      {"", nullptr, {}},
      {"JAVA_RUNTIME_VERSION=\"17.0.9+9\"\nJAVA_VERSION_DATE=\"2023-10-17\"\n", nullptr, {}},
      {" JAVA_VERSION=\"17\"\n", nullptr, {}},
      {"JAVA_VERSION=\n", nullptr, {}},
      {"JAVA_VERSION=\"\"\n", nullptr, {}},
      {"JAVA_VERSION=\"latest\"\n", nullptr, {}},
      {"JAVA_VERSION=\"0.9\"\n", nullptr, {}},
      {"JAVA_VERSION", nullptr, {}},
      {"\x01\xff\"\r\r\n=JAVA_VERSION=\"17\"", nullptr, {}},
  };
  for (const ReleaseCase& c : cases) {
    ReleaseVersion release = {};
    bool found = TryParseReleaseFile(c.text, std::strlen(c.text), &release);
    EXPECT_EQ(found, c.versionText != nullptr) << c.text;
    // Fields are compared only when a version was both expected and found, so a false pass does
    // not also produce misleading field failures.
    if (!found || c.versionText == nullptr) continue;
    EXPECT_STREQ(release.text, c.versionText);
    EXPECT_EQ(release.version.major, c.version.major) << c.text;
    EXPECT_EQ(release.version.minor, c.version.minor) << c.text;
  }
}

TEST(RuntimeReleaseFile, LongValueIsCutAndTheFileNeedsNoTerminator) {
  // The 200 extra digits are more than the text field holds.
  std::string text = "JAVA_VERSION=\"17" + std::string(200, '1');
  ReleaseVersion release = {};
  ASSERT_TRUE(TryParseReleaseFile(text.data(), text.size(), &release));
  // The long value is cut to one less than the field's size, leaving room for the terminator.
  EXPECT_EQ(std::strlen(release.text), sizeof release.text - 1);
  // Only the given bytes are read: the key cut short names nothing.
  EXPECT_FALSE(TryParseReleaseFile("JAVA_VERSION=\"17\"", 12, &release));
}

// Makes directory and the folders above it.
void MakeDirectories(const std::string& directory) {
  // mkdir -p creates every missing folder through a POSIX shell; the single quotes keep the path
  // together as one word.
  std::string command = "mkdir -p '" + directory + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

TEST(RuntimeReleaseFile, IsFoundInTheHomeAboveBinAndAboveJre) {
  std::string root = testing::TempDir() + "release_layouts";
  struct Layout {
    const char* library;    // below root
    const char* release;    // below root; null: none written
    const char* version;    // null: no version found
  };
  // The release file is looked for in the folder holding bin, or, when that folder is named jre in
  // any case, one level higher. So /JDK8/JRE/BIN/SERVER/jvm.dll finds /JDK8/release.
  const Layout layouts[] = {
      {"/jlink/runtime/bin/server/jvm.dll", "/jlink/runtime/release", "17.0.9"},
      {"/client/bin/client/jvm.dll", "/client/release", "11.0.21"},
      {"/JDK8/JRE/BIN/SERVER/jvm.dll", "/JDK8/release", "1.8.0_392"},
      {"/jre8/jre/bin/client/jvm.dll", "/jre8/jre/release", "1.8.0_381"},
      {"/none/bin/server/jvm.dll", nullptr, nullptr},
      // No bin folder above the library's folder: no home to look in.
      {"/flat/server/jvm.dll", "/flat/release", nullptr},
      {"/flat/jvm.dll", "/release", nullptr},
  };
  for (const Layout& layout : layouts) {
    std::string library = root + layout.library;
    // Only the folders are made, never the library file, so the lookup works from the path alone.
    MakeDirectories(library.substr(0, library.rfind('/')));
    if (layout.release != nullptr) {
      WriteText(root + layout.release,
                std::string("JAVA_VERSION=\"") + (layout.version ? layout.version : "17") + "\"\n");
    }
    ReleaseVersion release = {};
    bool found = TryReadRuntimeRelease(library.c_str(), &release);
    EXPECT_EQ(found, layout.version != nullptr) << layout.library;
    if (found && layout.version != nullptr) EXPECT_STREQ(release.text, layout.version) << layout.library;
  }
  // Too short to hold a home folder.
  ReleaseVersion release = {};
  EXPECT_FALSE(TryReadRuntimeRelease("jvm.dll", &release));
  // Neither path has a folder above bin to serve as the home, so no release file is sought.
  EXPECT_FALSE(TryReadRuntimeRelease("bin\\server\\jvm.dll", &release));
}

}  // namespace
