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
#include "tests/e2e/painted_message.h"
#include "tests/support/watch/watch.h"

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

// The configured message for a machine without Java, as UTF-8 and as the
// characters painted.
const std::string kRussianJavaNotFound =
    "\xD0\x94\xD0\xBB\xD1\x8F \xD1\x80\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x82\xD1\x8B "
    "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B \xD0\xBD\xD1\x83\xD0\xB6\xD0\xBD\xD0\xB0 "
    "Java 8 \xD0\xB8\xD0\xBB\xD0\xB8 \xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB5\xD0\xB5, \xD0\xBD\xD0\xBE \xD0\xBD\xD0\xB0 "
    "\xD1\x8D\xD1\x82\xD0\xBE\xD0\xBC \xD0\xBA\xD0\xBE\xD0\xBC\xD0\xBF\xD1\x8C\xD1\x8E\xD1\x82\xD0\xB5\xD1\x80\xD0\xB5 "
    "\xD0\xB5\xD1\x91 \xD0\xBD\xD0\xB5\xD1\x82. \xD0\xA1\xD0\xBA\xD0\xB0\xD1\x87\xD0\xB0\xD0\xB9\xD1\x82\xD0\xB5 "
    "Java: https://www.java.com/ru/download/";
const std::wstring kRussianJavaNotFoundWide =
    L"\u0414\u043b\u044f \u0440\u0430\u0431\u043e\u0442\u044b \u043f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b "
    L"\u043d\u0443\u0436\u043d\u0430 Java 8 \u0438\u043b\u0438 \u043d\u043e\u0432\u0435\u0435, \u043d\u043e \u043d\u0430 "
    L"\u044d\u0442\u043e\u043c \u043a\u043e\u043c\u043f\u044c\u044e\u0442\u0435\u0440\u0435 \u0435\u0451 \u043d\u0435\u0442. "
    L"\u0421\u043a\u0430\u0447\u0430\u0439\u0442\u0435 Java: https://www.java.com/ru/download/";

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

// With no runtime, the Russian message for a machine without Java is
// painted in the details dialog as its characters (GDI's ANSI function
// would read its UTF-8 bytes in the system's code page), wrapped at spaces
// over the lines its area holds, the address whole.
TEST(Utf8Launcher, RussianJavaNotFoundIsPaintedWrapped) {
  std::wstring root = MakeCaseRoot(L"java-not-found");
  std::wstring folder = root + L"\\" + kFolderName;
  MakeApplication(folder, L"unicode_launcher.exe", kPrintingScript);
  ASSERT_TRUE(DeleteFileW((folder + L"\\jre\\bin\\server\\jvm.dll").c_str()));
  LaunchOptions options;
  options.program = folder + L"\\app.exe";
  options.currentDirectory = folder;
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options)) << GetLastError();
  std::optional<WatchedWindow> dialog = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text, kRussianJavaNotFound);
  std::vector<std::wstring> lines = WrappedLines(dialog->handle, kRussianJavaNotFoundWide);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back().substr(lines.back().size() - 33), L"https://www.java.com/ru/download/");
  const MessagePixels expected = DrawnLines(dialog->handle, lines, true);
  EXPECT_TRUE(WaitForMessagePixels(dialog->handle, expected, kTimeoutMs) == expected)
      << "the dialog does not paint the message as these lines:\n" << ToUtf8(lines.front()) << "\n...";
  process.Close(*dialog, CloseAction::kOk);
  EXPECT_EQ(process.WaitForExit(kTimeoutMs), kFailureExitCode);
}

// A PATH beyond 32,767 bytes in UTF-8 but within the system's 32,767
// UTF-16 units stays as it was, with the runtime's directories after it,
// for the VM and what it starts.
TEST(Utf8Launcher, LongPathIsExtendedNotReplaced) {
  std::wstring root = MakeCaseRoot(L"path");
  std::wstring folder = root + L"\\plain";
  MakeApplication(folder, L"unicode_launcher.exe", "env PATH\n");
  // 12,000 Chinese characters: 36,000 bytes.
  std::wstring path = L"C:\\windows\\system32;C:\\windows;" + std::wstring(12000, L'\u6587');
  std::wstring trace = root + L"\\trace.txt";
  LaunchOptions options;
  options.program = folder + L"\\app.exe";
  options.currentDirectory = folder;
  options.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_TEST_JVM_TRACE", trace}, {L"PATH", path}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options)) << GetLastError();
  EXPECT_EQ(process.RunToEnd(kTimeoutMs), 0u);
  EXPECT_TRUE(process.windows().empty());
  const std::string traced = ReadBytes(trace);
  const std::string expected = "System.getenv \"PATH\" " + Quoted(ToUtf8(path + L";jre\\bin\\server;jre\\bin;jre;"));
  std::size_t at = traced.find("System.getenv");
  ASSERT_NE(at, std::string::npos) << traced;
  std::string line = traced.substr(at, traced.find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  EXPECT_TRUE(line == expected) << line.substr(0, 120) << " ... " << line.substr(line.size() - 120);
}

// A user folder longer than MAX_PATH bytes in UTF-8 (but not in UTF-16
// units) reaches Java whole as vantrel.csidl.appdata.
TEST(Utf8Launcher, LongUserFolderReachesJavaWhole) {
  std::wstring root = MakeCaseRoot(L"csidl");
  std::wstring folder = root + L"\\plain";
  MakeApplication(folder, L"unicode_launcher.exe", kPrintingScript);
  // 80 Chinese characters: 240 bytes for the name alone.
  std::wstring appData = root + L"\\" + std::wstring(80, L'\u6587');
  ASSERT_TRUE(CreateDirectoryW(appData.c_str(), nullptr)) << GetLastError();
  ASSERT_GT(ToUtf8(appData).size(), 260u);

  constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  HKEY opened = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &opened,
                            nullptr),
            ERROR_SUCCESS);
  UniqueKey key(opened);
  // The user's own setting comes back afterwards.
  wchar_t previous[4096] = {};
  DWORD previousSize = sizeof previous, previousType = 0;
  bool hadPrevious = RegQueryValueExW(key.get(), L"AppData", nullptr, &previousType,
                                      reinterpret_cast<BYTE*>(previous), &previousSize) == ERROR_SUCCESS;
  ASSERT_EQ(RegSetValueExW(key.get(), L"AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(appData.c_str()),
                           static_cast<DWORD>((appData.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  Outcome outcome = RunApplication(root, folder, {});
  if (hadPrevious) {
    RegSetValueExW(key.get(), L"AppData", 0, previousType, reinterpret_cast<const BYTE*>(previous), previousSize);
  } else {
    RegDeleteValueW(key.get(), L"AppData");
  }
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_TRUE(Traced(outcome, "System.setProperty \"vantrel.csidl.appdata\" " + Quoted(ToUtf8(appData))))
      << TraceText(outcome);
}

// A registry subkey whose name takes more than 256 bytes in UTF-8 (100
// Chinese characters, 300 bytes), listed before the runtime's own, is
// passed over: the search goes on and finds the runtime.
TEST(Utf8Launcher, RegistrySearchPassesOverALongSubkeyName) {
  std::wstring root = MakeCaseRoot(L"registry");
  std::wstring folder = root + L"\\plain";
  MakeApplication(folder, L"unicode_registry_launcher.exe", kPrintingScript);
  const std::wstring versions = L"Software\\JavaSoft\\Java Runtime Environment";
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\JavaSoft");
  // "0..." comes before "1.8" in the registry's order; it holds nothing.
  for (const std::wstring& name : {L"0" + std::wstring(100, L'\u6587'), std::wstring(L"1.8")}) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (versions + L"\\" + name).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    UniqueKey key(opened);
    if (name != L"1.8") continue;
    std::wstring runtime = folder + L"\\jre\\bin\\server\\jvm.dll";
    RegSetValueExW(key.get(), L"RuntimeLib", 0, REG_SZ, reinterpret_cast<const BYTE*>(runtime.c_str()),
                   static_cast<DWORD>((runtime.size() + 1) * sizeof(wchar_t)));
  }
  Outcome outcome = RunApplication(root, folder, {L"\u03b1"});
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\JavaSoft");
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_TRUE(outcome.windows.empty()) << outcome.windows[0].text;
  EXPECT_TRUE(Traced(outcome, kMainTraced + std::string("args=[\"\xCE\xB1\"]"))) << TraceText(outcome);
}

// Main classes named beyond ASCII are found in both code pages and beyond
// U+FFFF: the runtime takes the name in modified UTF-8 (Windows-1252 bytes,
// or UTF-8's four bytes for U+10400, name no class).
TEST(ClassNames, MainClassNamedBeyondAsciiIsFound) {
  struct Case {
    const wchar_t* launcher;
    std::wstring classFile;  // below app\, without ".class"
    std::string found;       // the trace's line
  };
  const Case cases[] = {
      {L"cafe_system_launcher.exe", L"com\\caf\u00e9\\Main", "FindClass com/caf\xC3\xA9/Main found"},
      {L"supplementary_launcher.exe", L"com\\example\\Main\U00010400",
       "FindClass com/example/Main\xF0\x90\x90\x80 found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.launcher));
    std::wstring root = MakeCaseRoot(L"class-name");
    std::wstring folder = root + L"\\plain";
    MakeApplication(folder, c.launcher, nullptr);
    WriteBytes(folder + L"\\app\\" + c.classFile + L".class", "");
    WriteBytes(folder + L"\\app\\" + c.classFile + L".script", "exit 51966\n");
    Outcome outcome = RunApplication(root, folder, {});
    EXPECT_EQ(outcome.exitCode, 0xCAFEu);
    EXPECT_TRUE(outcome.windows.empty()) << outcome.windows[0].text;
    EXPECT_TRUE(Traced(outcome, c.found)) << TraceText(outcome);
  }
}

}  // namespace
