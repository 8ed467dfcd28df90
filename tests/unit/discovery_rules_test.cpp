// Which installed runtimes the search accepts: the version rule and the
// processor check of a runtime library.

#include "runtime/discovery_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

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
  std::string path = testing::TempDir() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

// The smallest header the check reads: "MZ", e_lfanew at 0x3C, then "PE\0\0"
// and the machine field.
std::vector<unsigned char> PeImage(unsigned machine, unsigned headerOffset = 0x80) {
  std::vector<unsigned char> bytes(headerOffset + 24, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = static_cast<unsigned char>(headerOffset);
  bytes[0x3D] = static_cast<unsigned char>(headerOffset >> 8);
  bytes[headerOffset] = 'P';
  bytes[headerOffset + 1] = 'E';
  bytes[headerOffset + 4] = static_cast<unsigned char>(machine);
  bytes[headerOffset + 5] = static_cast<unsigned char>(machine >> 8);
  return bytes;
}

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
  noSignature[0x80] = 'X';
  std::vector<unsigned char> cut = PeImage(0x8664);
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

}  // namespace
