// Reads a launcher configured by vantrel-build through the Windows APIs the
// launcher itself uses: string table, archive resource, splash bitmap, icon
// and version information.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "config/scramble.h"

namespace {

// Build paths are Linux paths; Wine maps / to drive Z:.
std::string WindowsPath(std::string path) {
  // Each slash becomes a backslash, so "/tmp/a.exe" turns into "\tmp\a.exe".
  for (char& c : path) c = c == '/' ? '\\' : c;
  // A leading backslash marks a Linux absolute path, which then gets the Z: drive: "\tmp\a.exe"
  // becomes "Z:\tmp\a.exe".
  return path[0] == '\\' ? "Z:" + path : path;
}

// Built during static initialisation from paths the build defines, before any test runs.
const std::string kLauncher = WindowsPath(VANTREL_CONFIGURED_LAUNCHER);
const std::string kArchive = WindowsPath(VANTREL_ARCHIVE_SOURCE);

// LoadStringA returns the characters copied without the terminator, or 0 for a missing entry, so
// an absent id reads as "". Entries over 4095 characters come back truncated.
std::string LoadText(HMODULE module, UINT id) {
  std::vector<char> buffer(4096);
  int n = LoadStringA(module, id, buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Parameterised by the LoadLibraryExA flag, so every TEST_P runs once per flag listed at the
// instantiation below.
class ConfiguredLauncher : public ::testing::TestWithParam<DWORD> {
 protected:
  void SetUp() override {
    // Both flags map the file for its resources only, without running its code.
    module_ = LoadLibraryExA(kLauncher.c_str(), nullptr, GetParam());
    // A failed ASSERT here ends the test before its body, which is why TearDown checks for null.
    ASSERT_NE(module_, nullptr) << kLauncher << " error " << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
};

// The main class is stored scrambled: the raw entry must equal the stored form, and descrambling
// it must give the class name.
TEST_P(ConfiguredLauncher, StringTableHoldsTheSettings) {
  EXPECT_EQ(LoadText(module_, config_id::kMainClass), VANTREL_STORED_WINE_MAIN_CLASS);
  EXPECT_STREQ(DescrambleText(LoadText(module_, config_id::kMainClass).c_str()), "com.example.wine.Main");
  struct Entry {
    UINT id;
    const char* text;
  };
  const Entry entries[] = {
      {config_id::kClassPath, "app.jar;lib"},
      {config_id::kPriority, "4"},
      {config_id::kExtractionMode, "1"},
      {config_id::kSplashWaitForWindow, "1"},
      {config_id::kSplashSeconds, "0"},
      {config_id::kAllowMultipleInstances, "0"},
      {config_id::kStdOutMode, "2"},
      {config_id::kJvmSearchOrder, "06712348"},
      {config_id::kJniVersion, "0x00010006"},
      {config_id::kOnSecondStart, "1"},  // on-second-start = "activate"
      {config_id::kSplashTitle, "Cargando\x85"},  // Windows-1252 ellipsis
      {config_id::kMsgClassNotFound, "No se encuentra la clase: %s"},
      {config_id::kMsgAlreadyRunning, "The application is already running."},
      {config_id::kJvmPath, ""},  // unset: no entry
  };
  // Streaming the id names the entry that differs in a failure message.
  for (const Entry& e : entries) EXPECT_EQ(LoadText(module_, e.id), e.text) << e.id;
}

TEST_P(ConfiguredLauncher, ArchiveResourceHoldsTheFileWithItsTime) {
  // Type 10 is RT_RCDATA.
  HRSRC found = FindResourceA(module_, MAKEINTRESOURCEA(resource_id::kArchives), MAKEINTRESOURCEA(10));
  ASSERT_NE(found, nullptr);
  DWORD size = SizeofResource(module_, found);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module_, found)));
  ASSERT_NE(bytes, nullptr);

  // The source archive is read as well, so its bytes and last-write time can be compared with what
  // the builder embedded.
  HANDLE file = CreateFileA(kArchive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << kArchive;
  FILETIME written;
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  std::vector<unsigned char> data(GetFileSize(file, nullptr));
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr));
  CloseHandle(file);

  // Expected layout: a 4-byte count, the NUL-terminated name, an 8-byte FILETIME, a 4-byte size,
  // then the data. sizeof "hello.jar" is 10, so a 100-byte file gives 4 + 10 + 8 + 4 + 100 = 126.
  ASSERT_EQ(size, 4 + sizeof "hello.jar" + 8 + 4 + data.size());
  LONG count;
  std::memcpy(&count, bytes, 4);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4), "hello.jar");
  const unsigned char* p = bytes + 4 + sizeof "hello.jar";
  FILETIME stored;
  std::memcpy(&stored, p, 8);
  // CompareFileTime returns 0 only when the stored time equals the file's last-write time exactly.
  EXPECT_EQ(CompareFileTime(&stored, &written), 0);
  DWORD dataSize;
  std::memcpy(&dataSize, p + 8, 4);
  EXPECT_EQ(dataSize, data.size());
  // p + 12 skips the FILETIME and the size field to reach the file's bytes.
  EXPECT_EQ(std::memcmp(p + 12, data.data(), data.size()), 0);
}

TEST_P(ConfiguredLauncher, IconGroupListsItsImages) {
  // Type 14 is RT_GROUP_ICON, the directory that lists the icon's images.
  HRSRC group = FindResourceA(module_, MAKEINTRESOURCEA(resource_id::kIconGroup), MAKEINTRESOURCEA(14));
  ASSERT_NE(group, nullptr);
  auto* directory = static_cast<PBYTE>(LockResource(LoadResource(module_, group)));
  // With TRUE for an icon, this picks the directory entry that best fits 32 x 32 and returns that
  // image's RT_ICON id.
  int id = LookupIconIdFromDirectoryEx(directory, TRUE, 32, 32, LR_DEFAULTCOLOR);
  EXPECT_EQ(id, 2);  // the second image is the 32 x 32 one
  // Type 3 is RT_ICON: the id the directory names must exist as its own resource.
  EXPECT_NE(FindResourceA(module_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(LoadFlags, ConfiguredLauncher,
                         ::testing::Values(LOAD_LIBRARY_AS_DATAFILE, LOAD_LIBRARY_AS_IMAGE_RESOURCE));

// LoadBitmapA needs an image-mapped module: the splash loads it from its own.
TEST(ConfiguredLauncherImage, SplashBitmapLoads) {
  HMODULE module = LoadLibraryExA(kLauncher.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(resource_id::kSplashBitmap));
  ASSERT_NE(bitmap, nullptr) << GetLastError();
  BITMAP info;
  // GetObjectA returns the bytes written, which equal sizeof(BITMAP) only when the handle is a
  // bitmap.
  ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 1);
  EXPECT_EQ(info.bmHeight, 1);
  DeleteObject(bitmap);
  FreeLibrary(module);
}

TEST(ConfiguredLauncherVersion, VersionApisReadTheWrittenValues) {
  DWORD ignored = 0;
  // The version APIs take the file path and read it themselves, without a loaded module.
  DWORD size = GetFileVersionInfoSizeA(kLauncher.c_str(), &ignored);
  ASSERT_NE(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(kLauncher.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root query "\" returns the VS_FIXEDFILEINFO block.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // The high word holds the first number and the low word the second: 3.4 packs to 0x00030004 and
  // 5.6 to 0x00050006.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030004u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00050006u);
  struct Value {
    const char* key;
    const char* text;
  };
  const Value values[] = {{"ProductName", "Wine Probe"}, {"FileDescription", "Wine Probe"},
                          {"CompanyName", "Vantrel tests"}, {"FileVersion", "3.4.5.6"}, {"ProductVersion", "3.4.5.6"}};
  for (const Value& v : values) {
    char* text = nullptr;
    // The string-table key joins language 0409 and code page 04E4.
    std::string path = std::string("\\StringFileInfo\\040904E4\\") + v.key;
    ASSERT_TRUE(VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length)) << v.key;
    EXPECT_STREQ(text, v.text);
  }
  DWORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // Translation holds the language in the low word and the code page in the high word, so 0409 and
  // 04E4 read back as one DWORD: 0x04E40409.
  EXPECT_EQ(*translation, 0x04E40409u);
}

}  // namespace
