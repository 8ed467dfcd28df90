// Launchers built in UTF-8 (the builder's default code page) carry all of
// Unicode: started from a folder named in Cyrillic, Greek and Chinese, with
// arguments beyond the Basic Multilingual Plane, an INI value in any script
// and a message in Russian, in a message box and on a console. The same
// launcher built with `code-page = "system"` keeps the system's code page.
//
// Each case lays out an application folder as a user would ship it: the
// launcher as app.exe, the runtime beside it (jre\bin\server\jvm.dll, the
// test runtime) and the classes in app\. Everything here is named through
// the UTF-16 ("W") functions, the test's own code page being the system's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/archive_case.h"
#include "tools/watch/watch.h"

namespace {

constexpr DWORD kTimeoutMs = 60000;
constexpr DWORD kFailureExitCode = 0xFFFFFFFF;

// "Папка αβγ 中文": Cyrillic, Greek and Chinese.
const std::wstring kFolderName = L"\u041f\u0430\u043f\u043a\u0430 \u03b1\u03b2\u03b3 \u4e2d\u6587";
// The configured message, as UTF-8.
const std::string kRussianClassNotFound =
    "\xD0\x9A\xD0\xBB\xD0\xB0\xD1\x81\xD1\x81 \xD0\xBD\xD0\xB5 \xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD: "
    "com/example/unicode/Main";
const std::wstring kRussianClassNotFoundWide =
    L"\u041a\u043b\u0430\u0441\u0441 \u043d\u0435 \u043d\u0430\u0439\u0434\u0435\u043d: com/example/unicode/Main";

// Greek, Chinese, U+1F600 (beyond the Basic Multilingual Plane), Russian
// with a space, and an accented Latin letter.
const std::vector<std::wstring> kArguments = {L"\u03b1\u03b2\u03b3", L"\u4e2d\u6587", L"\U0001F600",
                                              L"\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440", L"d\u00f3s"};
const char kArgumentsTraced[] =
    "args=[\"\xCE\xB1\xCE\xB2\xCE\xB3\",\"\xE4\xB8\xAD\xE6\x96\x87\",\"\xF0\x9F\x98\x80\","
    "\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80\",\"d\xC3\xB3s\"]";

// A fresh, empty directory for one case (an ASCII name in the temporary
// directory); the application folders go inside it.
std::wstring MakeCaseRoot(const std::wstring& name) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  std::wstring root = std::wstring(base) + L"vt-unicode-" + name;
  _wsystem((L"cmd /c rmdir /s /q \"" + root + L"\" >nul 2>nul").c_str());
  CreateDirectoryW(root.c_str(), nullptr);
  return root;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << ToUtf8(path);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

std::string ReadBytes(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  std::string bytes(GetFileSize(file.get(), nullptr), '\0');
  DWORD read = 0;
  ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

// The application folder `folder` (made): `launcher` as app.exe, the test
// runtime, and the main class with `script` (none: no classes at all).
void MakeApplication(const std::wstring& folder, const wchar_t* launcher, const char* script) {
  WriteBytes(folder + L"\\jre\\bin\\server\\jvm.dll", "");  // makes the folders
  ASSERT_TRUE(CopyFileW(PathBesideThisProgram(L"test-jre\\bin\\server\\jvm.dll").c_str(),
                        (folder + L"\\jre\\bin\\server\\jvm.dll").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(PathBesideThisProgram(launcher).c_str(), (folder + L"\\app.exe").c_str(), FALSE))
      << ToUtf8(folder);
  if (script != nullptr) {
    WriteBytes(folder + L"\\app\\com\\example\\unicode\\Main.class", "");
    WriteBytes(folder + L"\\app\\com\\example\\unicode\\Main.script", script);
  }
}

struct Outcome {
  DWORD exitCode = 0;
  std::vector<WatchedWindow> windows;
  std::vector<std::string> trace;  // the test runtime's trace lines
};

// Runs folder\app.exe in `folder` with the arguments, the test runtime
// tracing into root\trace.txt.
Outcome RunApplication(const std::wstring& root, const std::wstring& folder, const std::vector<std::wstring>& arguments) {
  std::wstring trace = root + L"\\trace.txt";
  DeleteFileW(trace.c_str());
  LaunchOptions options;
  options.program = folder + L"\\app.exe";
  options.arguments = arguments;
  options.currentDirectory = folder;
  options.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_TEST_JVM_TRACE", trace}};
  WatchedProcess process;
  Outcome outcome;
  EXPECT_TRUE(process.Start(options)) << GetLastError();
  outcome.exitCode = process.RunToEnd(kTimeoutMs);
  EXPECT_FALSE(process.timedOut());
  outcome.windows = process.windows();
  std::string text = ReadBytes(trace);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    outcome.trace.push_back(line);
    start = end + 1;
  }
  return outcome;
}

// A text as the trace quotes it.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

bool Traced(const Outcome& outcome, const std::string& line) {
  for (const std::string& traced : outcome.trace) {
    if (traced == line) return true;
  }
  return false;
}

std::string TraceText(const Outcome& outcome) {
  std::string text;
  for (const std::string& line : outcome.trace) text += line + "\n";
  return text;
}

constexpr char kPrintingScript[] = "args\n";
constexpr char kMainTraced[] = "main com.example.unicode.Main thread=\"main\" ";

// The launcher in a folder named in three scripts: its own path and the
// current directory reach Java as they are, and so does every argument,
// U+1F600 (two UTF-16 units) included.
TEST(Utf8Launcher, ArgumentsAndPathsReachMainExactly) {
  std::wstring root = MakeCaseRoot(L"arguments");
  std::wstring folder = root + L"\\" + kFolderName;
  MakeApplication(folder, L"unicode_launcher.exe", kPrintingScript);
  Outcome outcome = RunApplication(root, folder, kArguments);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_TRUE(outcome.windows.empty());
  EXPECT_TRUE(Traced(outcome, kMainTraced + std::string(kArgumentsTraced))) << TraceText(outcome);
  EXPECT_TRUE(Traced(outcome, "System.setProperty \"user.dir\" " + Quoted(ToUtf8(folder)))) << TraceText(outcome);
  EXPECT_TRUE(Traced(outcome, "System.setProperty \"vantrel.exe.path\" " + Quoted(ToUtf8(folder + L"\\app.exe"))))
      << TraceText(outcome);
}

// 180 Chinese characters take 540 bytes in UTF-8, beyond the 260 of the
// system's path limit, but 180 of its UTF-16 units: the launcher's path
// and folder are not too long.
TEST(Utf8Launcher, APathLongInBytesButNotInCharactersIsNotTooLong) {
  std::wstring root = MakeCaseRoot(L"long");
  std::wstring folder = root + L"\\" + std::wstring(180, L'\u6587');
  MakeApplication(folder, L"unicode_launcher.exe", kPrintingScript);
  Outcome outcome = RunApplication(root, folder, {L"\u03b1"});
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_TRUE(outcome.windows.empty());
  EXPECT_TRUE(Traced(outcome, kMainTraced + std::string("args=[\"\xCE\xB1\"]"))) << TraceText(outcome);
  EXPECT_TRUE(Traced(outcome, "System.setProperty \"vantrel.exe.path\" " + Quoted(ToUtf8(folder + L"\\app.exe"))))
      << TraceText(outcome);
}

// An INI file in UTF-8 (no byte-order mark, as a text editor saves it): its
// application options reach main as written; a value is cut at 1023
// characters (UTF-16 units), not bytes: 1500 Chinese characters give 1023.
TEST(Utf8Launcher, IniValuesHoldAnyCharacter) {
  std::wstring root = MakeCaseRoot(L"ini");
  std::wstring folder = root + L"\\" + kFolderName;
  MakeApplication(folder, L"unicode_launcher.exe", kPrintingScript);
  std::string chinese;
  for (int i = 0; i < 1500; ++i) chinese += "\xE4\xB8\xAD";
  WriteBytes(folder + L"\\app.ini",
             "[Application Configuration]\r\n"
             "AppOptions=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80 \"\xE4\xB8\xAD \xCE\xB1\"\r\n"
             "StaticOptions=" + chinese + "\r\n");
  Outcome outcome = RunApplication(root, folder, {});
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_TRUE(Traced(outcome, kMainTraced + std::string("args=[\"") + chinese.substr(0, 1023 * 3) +
                                  "\",\"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\","
                                  "\"\xF0\x9F\x98\x80\",\"\xE4\xB8\xAD \xCE\xB1\"]"))
      << TraceText(outcome).substr(0, 2000);
}

// The configured message in Russian, exactly, in the message box (its text
// read through the UTF-16 window functions).
TEST(Utf8Launcher, RussianMessageInTheMessageBox) {
  std::wstring root = MakeCaseRoot(L"message");
  std::wstring folder = root + L"\\" + kFolderName;
  MakeApplication(folder, L"unicode_launcher.exe", nullptr);
  Outcome outcome = RunApplication(root, folder, {});
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].caption, "Error");
  EXPECT_EQ(outcome.windows[0].text, kRussianClassNotFound);
}

// Runs the console launcher folder\app.exe with its standard output and
// error in files, on a console of its own; the exit code.
DWORD RunConsoleToFiles(const std::wstring& folder, std::string* out, std::string* err) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  std::wstring outPath = folder + L"\\out.txt", errPath = folder + L"\\err.txt";
  UniqueFile outFile(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  UniqueFile errFile(CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = outFile.get();
  startup.hStdError = errFile.get();
  std::wstring commandLine = L"\"" + folder + L"\\app.exe\"";
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                      folder.c_str(), &startup, &started)) {
    ADD_FAILURE() << "the launcher did not start: " << GetLastError();
    return 0;
  }
  UniqueHandle process(started.hProcess), thread(started.hThread);
  EXPECT_EQ(WaitForSingleObject(process.get(), kTimeoutMs), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.get(), &exitCode);
  outFile.reset();
  errFile.reset();
  *out = ReadBytes(outPath);
  *err = ReadBytes(errPath);
  return exitCode;
}

// Redirected to a file, the console launcher's message is the UTF-8 bytes
// of its text, as it is (after what the runtime printed of the missing class).
TEST(Utf8ConsoleLauncher, MessageToAFileIsItsUtf8Text) {
  std::wstring root = MakeCaseRoot(L"console-file");
  std::wstring folder = root + L"\\" + kFolderName;
  MakeApplication(folder, L"unicode_console_launcher.exe", nullptr);
  std::string out, err;
  EXPECT_EQ(RunConsoleToFiles(folder, &out, &err), kFailureExitCode);
  EXPECT_NE(err.find("\r\n" + kRussianClassNotFound + "\r\n\r\nDetails:\r\n"), std::string::npos) << err;
  EXPECT_EQ(out, "");
}

// On a console the message shows as its characters: the console's screen,
// read back as UTF-16, holds the Russian text (the bytes written as they
// are would show in the console's own code page).
TEST(Utf8ConsoleLauncher, MessageOnAConsoleShowsItsCharacters) {
  std::wstring root = MakeCaseRoot(L"console-screen");
  std::wstring folder = root + L"\\" + kFolderName;
  MakeApplication(folder, L"unicode_console_launcher.exe", nullptr);

  // A console of this test's own, which the launcher shares and which stays
  // once the launcher has ended.
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << GetLastError();
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  UniqueFile screen(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(screen) << GetLastError();
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = screen.get();
  startup.hStdError = screen.get();
  std::wstring commandLine = L"\"" + folder + L"\\app.exe\"";
  PROCESS_INFORMATION started = {};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                             &started))
      << GetLastError();
  UniqueHandle process(started.hProcess), thread(started.hThread);
  EXPECT_EQ(WaitForSingleObject(process.get(), kTimeoutMs), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.get(), &exitCode);
  EXPECT_EQ(exitCode, kFailureExitCode);

  CONSOLE_SCREEN_BUFFER_INFO info = {};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen.get(), &info)) << GetLastError();
  std::wstring shown;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen.get(), line.data(), static_cast<DWORD>(line.size()), {0, row}, &read);
    line.resize(read);
    while (!line.empty() && line.back() == L' ') line.pop_back();
    shown += line + L"\n";
  }
  screen.reset();
  FreeConsole();
  EXPECT_NE(shown.find(kRussianClassNotFoundWide + L"\n"), std::wstring::npos) << ToUtf8(shown);
}

// An embedded archive named in three scripts and beyond the Basic
// Multilingual Plane is extracted under its name into the temporary
// directory and joins the class path: main runs from it.
TEST(Utf8Launcher, ArchiveNamedInAnyCharacterIsExtractedAndRuns) {
  std::wstring root = MakeCaseRoot(L"archive");
  std::wstring folder = root + L"\\" + kFolderName;
  MakeApplication(folder, L"unicode_launcher.exe", nullptr);
  // "архив αβ 中😀.jar"
  const std::string name = "\xD0\xB0\xD1\x80\xD1\x85\xD0\xB8\xD0\xB2 \xCE\xB1\xCE\xB2 \xE4\xB8\xAD\xF0\x9F\x98\x80.jar";
  const std::string jar = StoredZip({{"com/example/unicode/Main.class", ""}, {"com/example/unicode/Main.script", "args\n"}});
  WriteArchiveResource(folder + L"\\app.exe", {{name, kArchiveTime, &jar}});
  Outcome outcome = RunApplication(root, folder, {L"\u4e2d"});
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_TRUE(outcome.windows.empty());
  EXPECT_TRUE(Traced(outcome, kMainTraced + std::string("args=[\"\xE4\xB8\xAD\"]"))) << TraceText(outcome);
  std::string classPath;
  for (const std::string& line : outcome.trace) {
    if (line.rfind("option \"-Djava.class.path=", 0) == 0) classPath = line;
  }
  const std::string ending = "\\\\" + name + "\"";
  ASSERT_GE(classPath.size(), ending.size()) << TraceText(outcome);
  EXPECT_EQ(classPath.substr(classPath.size() - ending.size()), ending) << classPath;
}

// Built with code-page = "system", the same launcher runs in the system's
// code page (Windows-1252 here): its Spanish message shows exactly, an
// accented Latin argument reaches main, a Greek one does not come through
// as Greek.
TEST(SystemCodePageLauncher, KeepsTheSystemCodePage) {
  std::wstring root = MakeCaseRoot(L"system");
  std::wstring folder = root + L"\\plain";
  MakeApplication(folder, L"unicode_system_launcher.exe", kPrintingScript);
  Outcome outcome = RunApplication(root, folder, {L"d\u00f3s", L"\u03b1\u03b2\u03b3"});
  EXPECT_EQ(outcome.exitCode, 0u);
  bool found = false;
  for (const std::string& line : outcome.trace) {
    if (line.rfind(kMainTraced + std::string("args=[\"d\xC3\xB3s\",\""), 0) != 0) continue;
    found = true;
    EXPECT_EQ(line.find("\xCE\xB1\xCE\xB2\xCE\xB3"), std::string::npos) << line;
  }
  EXPECT_TRUE(found) << TraceText(outcome);

  DeleteFileW((folder + L"\\app\\com\\example\\unicode\\Main.class").c_str());
  outcome = RunApplication(root, folder, {});
  EXPECT_EQ(outcome.exitCode, kFailureExitCode);
  ASSERT_EQ(outcome.windows.size(), 1u);
  EXPECT_EQ(outcome.windows[0].text, "No se encuentra la clase: com/example/unicode/Main");
}

}  // namespace
