// What the built launcher carries, read back through the system's resource
// functions.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/unique_handle.h"
#include "config/resource_ids.h"
#include "tests/support/watch/watch.h"

namespace {

// Loads the built vantrel.exe once per test so its resources can be read, and every test below
// reads through module_.
class LauncherResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Together these flags map the file for resource lookup only, so none of the launcher's code
    // runs.
    module_.reset(LoadLibraryExW(PathBesideThisProgram(L"vantrel.exe").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module_) << GetLastError();
  }

  // LoadStringA copies at most 4095 characters plus a terminator; a missing id leaves the zeroed
  // buffer, so absent entries come back as an empty string, which the absent-entry checks rely on.
  std::string String(UINT id) {
    char text[4096] = {};
    LoadStringA(module_.get(), id, text, sizeof text);
    return text;
  }

  // Returns a copy of the resource's raw bytes, or an empty string when none is found, so a
  // missing resource and an empty one read the same.
  std::string Resource(const char* type, WORD id) {
    HRSRC resource = FindResourceA(module_.get(), MAKEINTRESOURCEA(id), type);
    if (resource == nullptr) return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_.get(), resource)));
    return std::string(data, SizeofResource(module_.get(), resource));
  }

  UniqueModule module_;
};

TEST_F(LauncherResources, StringTableHoldsTheExampleConfiguration) {
  std::string stored = String(config_id::kMainClass);
  // Only the shape of the stored main class is checked: 48 characters, all uppercase hexadecimal
  // digits.
  EXPECT_EQ(stored.size(), 48u);
  EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(String(config_id::kClassPath), "Tamo.jar;lib");
  EXPECT_EQ(String(config_id::kJvmSearchOrder), "01234");
  EXPECT_EQ(String(config_id::kJniVersion), "0x00010006");
  EXPECT_EQ(String(config_id::kServiceRunSwitch), "-startlauncherinservicemode");
  EXPECT_EQ(String(config_id::kOnSecondStart), "0");  // on-second-start: the message
  // Windows-1252 texts.
  EXPECT_EQ(String(config_id::kMsgAlreadyRunning), "Tamo ya est\xE1 activo.");
  EXPECT_EQ(String(config_id::kMsgMethodNotFound), "No se encuentra el m\xE9todo: %s");
  EXPECT_EQ(String(config_id::kMsgServiceOnly), "El programa s\xF3lo puede correr como un servicio.");
  // Absent entries read empty.
  EXPECT_EQ(String(config_id::kJvmPath), "");
  EXPECT_EQ(String(config_id::kServiceName), "");
}

TEST_F(LauncherResources, ArchiveResourceIsOneZeroByte) {
  EXPECT_EQ(Resource(MAKEINTRESOURCEA(10), resource_id::kArchives), std::string(1, '\0'));
}

TEST_F(LauncherResources, SplashPlaceholderIsOneWhitePixel) {
  std::string bitmap = Resource(MAKEINTRESOURCEA(2), resource_id::kSplashBitmap);
  // The header, two 4-byte palette entries and one 4-byte pixel row must all fit before the
  // palette and pixel are read.
  ASSERT_GE(bitmap.size(), sizeof(BITMAPINFOHEADER) + 8 + 4);
  BITMAPINFOHEADER header;
  std::memcpy(&header, bitmap.data(), sizeof header);
  EXPECT_EQ(header.biWidth, 1);
  EXPECT_EQ(header.biHeight, 1);
  EXPECT_EQ(header.biBitCount, 1);
  // The palette starts at biSize bytes from the start, which the header itself gives, rather than
  // at a fixed offset.
  const unsigned char* palette = reinterpret_cast<const unsigned char*>(bitmap.data()) + header.biSize;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(palette), 8), std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
  // In a 1-bit bitmap the top bit of the first pixel byte is the leftmost pixel, and a set bit
  // selects palette entry 1.
  EXPECT_EQ(palette[8] & 0x80, 0x80);  // the pixel uses palette entry 1, white
}

// The information and the error event (0x40000001 and 0xC0000002) both
// print their one insertion string and a line break.
TEST_F(LauncherResources, MessageTableShowsTheTextAndALineBreak) {
  EXPECT_FALSE(Resource(MAKEINTRESOURCEA(11), resource_id::kMessageTable).empty());
  for (DWORD event : {resource_id::kInformationEvent, resource_id::kErrorEvent}) {
    char insert[] = "Servicio Tamo iniciado. 100%";
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the arguments are read as an array of pointer-sized
    // values, so this one-pointer array is passed through the va_list* cast.
    DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>(insert)};
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module_.get(), event,
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text,
                                  reinterpret_cast<va_list*>(inserts));
    EXPECT_NE(length, 0u) << std::hex << event << " error " << GetLastError();
    EXPECT_STREQ(text, "Servicio Tamo iniciado. 100%\r\n");
  }
}

// Reads the dialog template word by word.
class TemplateReader {
 public:
  explicit TemplateReader(const std::string& data) : data_(data) {}
  // Reads a little-endian word and always advances by two; past the end it yields 0 without
  // reading, so a truncated template ends strings and fails the expectations instead of
  // overrunning.
  WORD Word() {
    WORD value = 0;
    if (position_ + 2 <= data_.size()) std::memcpy(&value, data_.data() + position_, 2);
    position_ += 2;
    return value;
  }
  DWORD Dword() {
    // The low word is read in its own statement, so the two reads happen low first; inside one
    // expression their order would be unspecified.
    DWORD low = Word();
    return low | (static_cast<DWORD>(Word()) << 16);
  }
  std::string Text() {  // a UTF-16 string, ASCII here
    std::string text;
    // Each UTF-16 unit is cut to its low byte, so only ASCII texts compare correctly; the
    // terminating zero is consumed.
    for (WORD c = Word(); c != 0; c = Word()) text += static_cast<char>(c);
    return text;
  }
  // A name or ordinal field: 0xFFFF then the ordinal, or a string.
  std::string NameOrOrdinal() {
    WORD first = Word();
    if (first == 0xFFFF) return "#" + std::to_string(Word());
    // Steps back so the first word is read again as text; a lone zero word reads as "", which is
    // how "no menu" and "no class" come out.
    position_ -= 2;
    return Text();
  }
  // Rounds the offset up to a multiple of four, e.g. 42 becomes 44; each control item starts on
  // such a boundary.
  void AlignDword() { position_ = (position_ + 3) & ~static_cast<std::size_t>(3); }

 private:
  // Only a reference is kept, so the string passed in must outlive the reader.
  const std::string& data_;
  std::size_t position_ = 0;
};

TEST_F(LauncherResources, DetailsDialogTemplateIsExact) {
  std::string data = Resource(MAKEINTRESOURCEA(5), resource_id::kDetailsDialog);
  ASSERT_FALSE(data.empty());
  TemplateReader reader(data);
  // Read in template order: style, extended style, control count, then x, y, cx and cy of the
  // dialog.
  EXPECT_EQ(reader.Dword(), 0x80C800C0u);  // style
  EXPECT_EQ(reader.Dword(), 0u);           // extended style
  EXPECT_EQ(reader.Word(), 5);             // controls
  EXPECT_EQ(reader.Word(), 0);
  EXPECT_EQ(reader.Word(), 0);
  EXPECT_EQ(reader.Word(), 304);
  EXPECT_EQ(reader.Word(), 166);
  EXPECT_EQ(reader.NameOrOrdinal(), "");  // menu
  EXPECT_EQ(reader.NameOrOrdinal(), "");  // class
  EXPECT_EQ(reader.Text(), "Error");
  // The font's point size and face name follow the title.
  EXPECT_EQ(reader.Word(), 8);
  EXPECT_EQ(reader.Text(), "MS Sans Serif");

  struct Control {
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    const char* className;  // ordinal of the predefined class
    const char* text;
  };
  const Control controls[] = {
      {0x50010001, 134, 145, 50, 14, 1, "#128", "OK"},
      {0x50000203, 7, 7, 32, 32, resource_id::kDetailsIconControl, "#130", ""},
      {0x50028280, 45, 7, 250, 32, resource_id::kDetailsMessageControl, "#130", ""},
      {0x50020000, 7, 43, 24, 8, 0xFFFF, "#130", "Details:"},
      {0x50B10804, 7, 55, 290, 85, resource_id::kDetailsTextControl, "#129", ""},
  };
  for (const Control& control : controls) {
    // Failures inside the loop carry the control's id, so a mismatch names its control.
    SCOPED_TRACE(control.id);
    reader.AlignDword();
    EXPECT_EQ(reader.Dword(), control.style);
    EXPECT_EQ(reader.Dword(), 0u);
    // Template coordinates are signed, so each word is read back as short.
    EXPECT_EQ(static_cast<short>(reader.Word()), control.x);
    EXPECT_EQ(static_cast<short>(reader.Word()), control.y);
    EXPECT_EQ(static_cast<short>(reader.Word()), control.cx);
    EXPECT_EQ(static_cast<short>(reader.Word()), control.cy);
    EXPECT_EQ(reader.Word(), control.id);
    // Ordinals 128, 129 and 130 are the predefined button, edit and static classes.
    EXPECT_EQ(reader.NameOrOrdinal(), control.className);
    EXPECT_EQ(reader.NameOrOrdinal(), control.text);
    // The creation-data size word; zero means nothing follows before the next aligned control.
    EXPECT_EQ(reader.Word(), 0);  // no creation data
  }
}

TEST_F(LauncherResources, ManifestIconAndVersionArePresent) {
  std::string manifest = Resource(MAKEINTRESOURCEA(24), resource_id::kManifest);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("dpiAware"), std::string::npos);
  EXPECT_NE(manifest.find("supportedOS"), std::string::npos);
  EXPECT_FALSE(Resource(MAKEINTRESOURCEA(14), resource_id::kIconGroup).empty());
  EXPECT_FALSE(Resource(MAKEINTRESOURCEA(16), resource_id::kVersionInfo).empty());

  std::wstring path = PathBesideThisProgram(L"vantrel.exe");
  // A size of zero means the file carries no readable version information.
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  ASSERT_NE(size, 0u);
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  wchar_t* product = nullptr;
  UINT length = 0;
  // The path names language 0409 with code page 04E4 (1252); a string table stored under another
  // pair would make this query fail.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904E4\\ProductName",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(std::wstring(product), L"Vantrel");
}

}  // namespace
