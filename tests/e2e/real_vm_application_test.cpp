// Launchers made by the builder from the TOML files of real_vm/, running
// real bytecode (real_vm/java) on a real Java runtime: the example
// application itself, arguments, properties and streams, how the process
// ends, class loading and starts that fail. Each case folder holds the
// launcher as app.exe with the runtime beside it (jre\bin\server\jvm.dll),
// as a user ships it.
//
// Where this runtime differs from the test runtime of the other end-to-end
// tests, the test asserts what the user sees with it and says why.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/real_vm_case.h"

namespace {

constexpr char kInvokeFailed[] = "Error while calling main(java/lang/String[])";

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// ---------------------------------------------------------------- the example

// The example's own class ends with an exception. The real runtime prints
// an uncaught exception itself to its C runtime's standard error, not through
// System.err, which a windowed launcher does not have: so the details hold
// what the application printed on both streams, in order, and no trace (the
// test runtime's trace comes through System.err).
constexpr char kTamoInvokeFailed[] = "Error invocando m\xC3\xA9todo: main(java/lang/String[])";

// tamo.exe as the build makes it from examples/tamo/tamo.toml, with Tamo.jar
// beside it and the real runtime registered the way an installed Java 8
// registers itself (the example's search order "01234"). The example's
// launcher reads its texts, and the captured output, in the system's code
// page (here Windows-1252), which is what the runtimes users install write
// there. This runtime writes its standard streams in UTF-8 whatever the code
// page, so "d\u00f3s" comes back as its UTF-8 bytes read in Windows-1252:
// "d\u00c3\u00b3s". A launcher built in UTF-8 (the builder's default, next
// test) shows it as typed.
TEST(RealVmExample, TamoFindsARegisteredRuntime) {
  std::wstring root = MakeCaseRoot(L"tamo-registered");
  std::wstring folder = root + L"\\Tamo";
  MakeApplicationFolder(folder, L"tamo.exe", {{L"Tamo.jar", L"Tamo.jar"}});
  DeleteFileW((folder + L"\\app.exe").c_str());
  CopyFromBuild(L"tamo.exe", folder + L"\\tamo.exe");
  const wchar_t kJre[] = L"Software\\JavaSoft\\Java Runtime Environment";
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kJre);
  std::wstring runtime = folder + L"\\jre\\bin\\server\\jvm.dll";
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, kJre, L"CurrentVersion", REG_SZ, L"1.8", 8);
  RegSetKeyValueW(HKEY_LOCAL_MACHINE, (std::wstring(kJre) + L"\\1.8").c_str(), L"RuntimeLib", REG_SZ,
                  runtime.c_str(), static_cast<DWORD>((runtime.size() + 1) * sizeof(wchar_t)));
  RunResult result = RunProgram(folder + L"\\tamo.exe", {L"uno", L"d\u00f3s"}, root);
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kJre);

  EXPECT_EQ(result.exitCode, kLaunchFailedExitCode);
  ASSERT_EQ(result.windows.size(), 1u);
  EXPECT_EQ(result.windows[0].text, kTamoInvokeFailed);
  std::string path = ToUtf8(folder);
  EXPECT_EQ(result.windows[0].details, Lines({"Tamo: hello from the example application", "arg[0]=uno",
                                              "arg[1]=d\xC3\x83\xC2\xB3s", "java.class.path=Tamo.jar;lib",
                                              "user.dir=" + path, "vantrel.exe.path=" + path + "\\tamo.exe",
                                              "Tamo: a line on standard error"}));
}

// The same class and jar behind a launcher built in UTF-8: Greek, Chinese
// and accented arguments reach main as they were typed.
TEST(RealVmExample, Utf8LauncherPassesGreekChineseAndAccentedArguments) {
  std::wstring root = MakeCaseRoot(L"tamo");
  std::wstring folder = root + L"\\Tamo";
  MakeApplicationFolder(folder, L"real_vm_tamo.exe", {{L"Tamo.jar", L"Tamo.jar"}});
  RunResult result = RunProgram(folder + L"\\app.exe",
                                {L"d\u00f3s", L"\u03b1\u03b2\u03b3 \u03b4", L"\u4e2d\u6587", L"\u00e7a va"}, root);
  EXPECT_EQ(result.exitCode, kLaunchFailedExitCode);
  ASSERT_EQ(result.windows.size(), 1u);
  EXPECT_EQ(result.windows[0].text, kTamoInvokeFailed);
  std::string path = ToUtf8(folder);
  EXPECT_EQ(result.windows[0].details,
            Lines({"Tamo: hello from the example application", "arg[0]=d\xC3\xB3s",
                   "arg[1]=\xCE\xB1\xCE\xB2\xCE\xB3 \xCE\xB4", "arg[2]=\xE4\xB8\xAD\xE6\x96\x87",
                   "arg[3]=\xC3\xA7" "a va", "java.class.path=Tamo.jar;lib", "user.dir=" + path,
                   "vantrel.exe.path=" + path + "\\app.exe", "Tamo: a line on standard error"}));
}

// ---------------------------------------------------------------- streams

// Report's arguments, properties and lines, in the order it prints them:
// arguments, user.dir, vantrel.exe.path, realvm.configured, realvm.ini, then
// "err 1", "out 2", "err 3" alternating between the streams.
std::vector<std::string> ReportLines(const std::vector<std::string>& arguments, const std::string& userDir,
                                     const std::string& exePath, const char* configured, const char* ini) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < arguments.size(); ++i) lines.push_back("arg[" + std::to_string(i) + "]=" + arguments[i]);
  lines.push_back("user.dir=" + userDir);
  lines.push_back("vantrel.exe.path=" + exePath);
  lines.push_back(std::string("realvm.configured=") + configured);
  lines.push_back(std::string("realvm.ini=") + ini);
  return lines;
}

struct CapturedCase {
  const char* name;
  const char* ini;  // the INI file's contents; null: none
  std::vector<std::wstring> arguments;
  std::vector<std::string> argumentsSeen;
  const char* configured;  // realvm.configured as main sees it
  const char* iniProperty;  // realvm.ini
};

// Captured streams: both in the details of the message, in the order they
// were printed. The launcher's own option reaches System.getProperty, and
// the INI file's JvmOptions replace it; its AppOptions stand in for a
// command line without arguments.
TEST(RealVmStreams, CapturedOutputIsTheDetailsInOrderWithTheOptionsGiven) {
  const CapturedCase cases[] = {
      {"launcher options", nullptr, {L"fail"}, {"fail"}, "by the launcher", "null"},
      {"INI options",
       // In UTF-8, the launcher's code page: this runtime reads option
       // strings as UTF-8 whatever the process's code page.
       "[Application Configuration]\r\n"
       "JvmOptions=\"-Drealvm.ini=from the INI file, \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87\" "
       "-Drealvm.configured=again\r\n"
       "AppOptions=\"two words\" fail\r\n",
       {},
       {"two words", "fail"},
       "again",
       "from the INI file, \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87"},
  };
  std::wstring root = MakeCaseRoot(L"captured");
  std::wstring folder = root + L"\\Report";
  MakeApplicationFolder(folder, L"real_vm_report.exe");
  std::string path = ToUtf8(folder);
  for (const CapturedCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW((folder + L"\\report.ini").c_str());
    if (c.ini != nullptr) WriteBytes(folder + L"\\report.ini", c.ini);
    RunResult result = RunProgram(folder + L"\\app.exe", c.arguments, root);
    EXPECT_EQ(result.exitCode, kLaunchFailedExitCode);
    ASSERT_EQ(result.windows.size(), 1u);
    EXPECT_EQ(result.windows[0].text, kInvokeFailed);
    std::vector<std::string> lines = ReportLines(c.argumentsSeen, path, path + "\\app.exe", c.configured, c.iniProperty);
    lines.insert(lines.end(), {"err 1", "out 2", "err 3"});
    EXPECT_EQ(result.windows[0].details, Lines(lines));
  }
}

// Streams in files: each in its file in the working directory, which is
// also user.dir; the launcher itself is started from elsewhere.
TEST(RealVmStreams, FilesInTheWorkingDirectory) {
  std::wstring root = MakeCaseRoot(L"files");
  std::wstring folder = root + L"\\Report";
  MakeApplicationFolder(folder, L"real_vm_report_files.exe");
  CreateDirectoryW((folder + L"\\work").c_str(), nullptr);
  RunResult result = RunProgram(folder + L"\\app.exe", {L"a b"}, root);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_TRUE(result.windows.empty());
  std::string path = ToUtf8(folder);
  EXPECT_EQ(ReadFileBytes(folder + L"\\work\\out.log"),
            Lines(ReportLines({"a b"}, path + "\\work", path + "\\app.exe", "null", "null")) + "out 2\r\n");
  EXPECT_EQ(ReadFileBytes(folder + L"\\work\\err.log"), "err 1\r\nerr 3\r\n");
  EXPECT_FALSE(Exists(folder + L"\\out.log"));
}

// A launcher of the builder's default argument rule ("windows") gives main
// the arguments the C runtime would: backslashes before a quote count.
TEST(RealVmStreams, ArgumentsFollowTheWindowsRule) {
  std::wstring root = MakeCaseRoot(L"windows-rule");
  std::wstring folder = root + L"\\Report";
  MakeApplicationFolder(folder, L"real_vm_report_files.exe");
  CreateDirectoryW((folder + L"\\work").c_str(), nullptr);
  LaunchOptions options;
  options.program = folder + L"\\app.exe";
  options.rawArguments = L" \"C:\\Program Files\\\\\" a\\\"b \"say \"\"hi\"\"\"";
  options.currentDirectory = root;
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  EXPECT_EQ(process.RunToEnd(kRealVmTimeoutMs), 0u);
  EXPECT_TRUE(process.windows().empty());
  std::string path = ToUtf8(folder);
  EXPECT_EQ(ReadFileBytes(folder + L"\\work\\out.log"),
            Lines(ReportLines({"C:\\Program Files\\", "a\"b", "say \"hi\""}, path + "\\work", path + "\\app.exe",
                              "null", "null")) +
                "out 2\r\n");
}

// Unchanged streams: a windowed launcher started by a batch file whose
// prompt redirects them to files. This runtime writes System.out and
// System.err through its C runtime in text mode, which turns the "\r\n" that
// println writes into "\r\r\n" (the runtimes users install write the bytes
// as they are; in the "file" mode the launcher opens the files itself and
// they hold "\r\n").
TEST(RealVmStreams, UnchangedStreamsAreThePromptsRedirection) {
  std::wstring root = MakeCaseRoot(L"unchanged");
  std::wstring folder = root + L"\\Report";
  MakeApplicationFolder(folder, L"real_vm_report_unchanged.exe");
  WriteBytes(folder + L"\\run.bat", "@echo off\r\napp.exe >out.txt 2>err.txt\r\necho errorlevel=%ERRORLEVEL%\r\n");
  PromptResult prompt = RunPrompt(folder, L"run.bat");
  EXPECT_EQ(prompt.out, "errorlevel=0\r\n");
  EXPECT_EQ(prompt.err, "");
  std::string path = ToUtf8(folder);
  std::string out;
  for (const std::string& line : ReportLines({}, path, path + "\\app.exe", "null", "null")) out += line + "\r\r\n";
  EXPECT_EQ(ReadFileBytes(folder + L"\\out.txt"), out + "out 2\r\r\n");
  EXPECT_EQ(ReadFileBytes(folder + L"\\err.txt"), "err 1\r\r\nerr 3\r\r\n");
}

struct ConsoleCase {
  const char* name;
  std::wstring arguments;
  const char* out;         // the prompt's standard output
  const char* err;         // and its standard error
};

// A console launcher started from `cmd /c`: the application's output and
// the launcher's messages in the prompt's streams, the exit code in
// %ERRORLEVEL%. The uncaught exception's trace is the runtime's own print on
// its C runtime's standard error (the test runtime prints it through
// System.err), in its own form, before the launcher's message. What Java
// prints ends in "\r\r\n" here, as with unchanged streams above.
TEST(RealVmStreams, ConsoleLauncherFromAPrompt) {
  const ConsoleCase cases[] = {
      {"exit", L"exit 3", "main calls exit\r\r\nerrorlevel=3\r\n", ""},
      {"return", L"", "main returns\r\r\nerrorlevel=0\r\n", ""},
      {"throw", L"throw", "errorlevel=-1\r\n",
       "java/lang/IllegalStateException: thrown out of main\r\n"
       "  at com/example/realvm/Ending.main (line 45)\r\n"
       "Error while calling main(java/lang/String[])\r\n"},
  };
  std::wstring root = MakeCaseRoot(L"console");
  std::wstring folder = root + L"\\Console";
  MakeApplicationFolder(folder, L"real_vm_ending_console.exe");
  WriteBytes(folder + L"\\run.bat", "@echo off\r\napp.exe %*\r\necho errorlevel=%ERRORLEVEL%\r\n");
  for (const ConsoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    PromptResult prompt = RunPrompt(folder, L"run.bat " + c.arguments);
    EXPECT_EQ(prompt.out, c.out);
    EXPECT_EQ(prompt.err, c.err);
  }
}

// ---------------------------------------------------------------- endings

struct EndingCase {
  std::vector<std::wstring> steps;
  DWORD exitCode;
  const char* out;  // the standard-output file
};

// System.exit from main and from another thread with the full 32-bit code;
// a non-daemon thread that keeps the process after main returned; shutdown
// hooks that print into the standard-output file as the process ends.
TEST(RealVmEnding, ExitCodesThreadsAndShutdownHooks) {
  const EndingCase cases[] = {
      {{L"exit", L"0"}, 0, "main calls exit\r\n"},
      {{L"exit", L"3"}, 3, "main calls exit\r\n"},
      {{L"exit", L"-1"}, 0xFFFFFFFF, "main calls exit\r\n"},
      {{L"exit", L"0x12345678"}, 0x12345678, "main calls exit\r\n"},
      {{L"thread-exit", L"0"}, 0, "thread calls exit\r\n"},
      {{L"thread-exit", L"3"}, 3, "thread calls exit\r\n"},
      {{L"thread-exit", L"-1"}, 0xFFFFFFFF, "thread calls exit\r\n"},
      {{L"thread-exit", L"0x12345678"}, 0x12345678, "thread calls exit\r\n"},
      {{L"worker"}, 0, "main returns\r\nworker ends\r\n"},
      {{L"hook"}, 0, "main returns\r\nshutdown hook ran\r\n"},
      {{L"hook", L"exit", L"7"}, 7, "main calls exit\r\nshutdown hook ran\r\n"},
  };
  std::wstring root = MakeCaseRoot(L"ending");
  std::wstring folder = root + L"\\Ending";
  MakeApplicationFolder(folder, L"real_vm_ending.exe");
  for (const EndingCase& c : cases) {
    std::wstring steps;
    for (const std::wstring& step : c.steps) steps += step + L" ";
    SCOPED_TRACE(ToUtf8(steps));
    RunResult result = RunProgram(folder + L"\\app.exe", c.steps, root);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_TRUE(result.windows.empty());
    EXPECT_EQ(ReadFileBytes(folder + L"\\out.log"), c.out);
  }
}

// The troubleshooting log names the runtime the search took and says how the
// run ended, on the real runtime as on the test one.
TEST(RealVmEnding, TheLogNamesTheRuntimeAndTheEnd) {
  std::wstring root = MakeCaseRoot(L"log");
  std::wstring folder = root + L"\\Ending";
  MakeApplicationFolder(folder, L"real_vm_ending.exe");
  const std::wstring log = root + L"\\run.log";
  LaunchOptions options;
  options.program = folder + L"\\app.exe";
  options.arguments = {L"exit", L"3"};
  options.currentDirectory = root;
  options.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_LOG", log}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  EXPECT_EQ(process.RunToEnd(kRealVmTimeoutMs), 3u);
  std::string text = ReadFileBytes(log).value_or("");
  std::string width = sizeof(void*) == 4 ? "32-bit" : "64-bit";
  EXPECT_NE(text.find("  jre\\bin\\server\\jvm.dll: taken, " + width + "\r\n"), std::string::npos)
      << text;
  std::string last = "] System.exit(3); exit code 3\r\n";
  EXPECT_TRUE(text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0) << text;
}

// An exception out of main: the launcher's message and -1. Standard error
// is captured, but this runtime prints the exception to its C runtime's
// standard error, not to System.err, so there are no details.
TEST(RealVmEnding, ExceptionFromMainIsTheLaunchersMessage) {
  std::wstring root = MakeCaseRoot(L"throw");
  std::wstring folder = root + L"\\Ending";
  MakeApplicationFolder(folder, L"real_vm_ending.exe");
  RunResult result = RunProgram(folder + L"\\app.exe", {L"throw"}, root);
  EXPECT_EQ(result.exitCode, kLaunchFailedExitCode);
  ASSERT_EQ(result.windows.size(), 1u);
  EXPECT_EQ(result.windows[0].text, kInvokeFailed);
  EXPECT_EQ(result.windows[0].details, "");
}

// ---------------------------------------------------------------- loading

// Every file below `directory` (relative paths), for what a run leaves.
void ListFiles(const std::wstring& directory, const std::wstring& prefix, std::vector<std::string>* files) {
  WIN32_FIND_DATAW found;
  UniqueFind find(FindFirstFileW((directory + L"\\*").c_str(), &found));
  if (!find) return;
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ListFiles(directory + L"\\" + name, prefix + name + L"\\", files);
    } else {
      files->push_back(ToUtf8(prefix + name));
    }
  } while (FindNextFileW(find.get(), &found));
}

std::vector<std::string> FilesBelow(const std::wstring& directory) {
  std::vector<std::string> files;
  ListFiles(directory, L"", &files);
  std::sort(files.begin(), files.end());
  return files;
}

struct LoadingEnd {
  const wchar_t* end;  // Loading's "end" argument; null: app.jar removed first
  DWORD exitCode;
  std::vector<std::string> windows;  // their texts
  const char* details;  // of the one window
  const char* out;      // the standard-output file
};

// An application folder named with spaces and letters beyond ASCII: its
// main class in app.jar, a class in the embedded archive (extracted to a
// subdirectory), classes in archives of a directory on the class path and
// in a subdirectory of it, and a loose class in that directory itself. The
// embedded archive is deleted after every kind of end: main returned,
// System.exit, an exception, and a launch that failed after extracting it.
TEST(RealVmLoading, ArchivesDirectoriesAndUnicodeFolderWithDeleteOnExit) {
  const std::string loaded = "Embedded loaded\r\nListed loaded\r\nNested loaded\r\nLoose loaded\r\n";
  const LoadingEnd ends[] = {
      {L"return", 0, {}, "", loaded.c_str()},
      {L"exit", 5, {}, "", loaded.c_str()},
      {L"throw", kLaunchFailedExitCode, {kInvokeFailed}, "", loaded.c_str()},
      // The test runtime's description of the missing class comes first in
      // the details; this runtime prints it to its C runtime's standard
      // error, so the details are the launcher's report of the class path.
      {nullptr, kLaunchFailedExitCode, {"Class not found: com/example/realvm/Loading"},
       "Class path given to the Java VM:\r\n"
       "  app.jar  <- does not exist\r\n"
       "  lib\r\n"
       "  lib\\listed.jar\r\n"
       "  lib\\more\\nested.jar\r\n"
       "  .\\" REAL_VM_LOADING_DIRECTORY "\\embedded.jar\r\n",
       ""},
  };
  std::wstring root = MakeCaseRoot(L"loading");
  std::wstring folder = root + L"\\Dossier \u00e9t\u00e9 \u4e2d\u6587";
  MakeApplicationFolder(folder, L"real_vm_loading.exe",
                        {{L"real-vm\\app.jar", L"app.jar"},
                         {L"real-vm\\listed.jar", L"lib\\listed.jar"},
                         {L"real-vm\\nested.jar", L"lib\\more\\nested.jar"},
                         {L"real-vm\\loose\\com\\example\\realvm\\parts\\Loose.class",
                          L"lib\\com\\example\\realvm\\parts\\Loose.class"}});
  const std::vector<std::string> shipped = FilesBelow(folder);
  for (const LoadingEnd& c : ends) {
    SCOPED_TRACE(c.end != nullptr ? ToUtf8(c.end) : "no app.jar");
    if (c.end == nullptr) DeleteFileW((folder + L"\\app.jar").c_str());
    std::vector<std::wstring> arguments = {L"com.example.realvm.parts.Embedded", L"com.example.realvm.parts.Listed",
                                           L"com.example.realvm.parts.Nested", L"com.example.realvm.parts.Loose",
                                           L"end", c.end != nullptr ? c.end : L"return"};
    if (c.end != nullptr && c.end == std::wstring(L"exit")) arguments.push_back(L"5");
    RunResult result = RunProgram(folder + L"\\app.exe", arguments, root);
    EXPECT_EQ(result.exitCode, c.exitCode);
    std::vector<std::string> texts;
    for (const WatchedWindow& window : result.windows) texts.push_back(window.text);
    EXPECT_EQ(texts, c.windows);
    if (!result.windows.empty()) EXPECT_EQ(result.windows[0].details, c.details);
    EXPECT_EQ(ReadFileBytes(folder + L"\\out.log"), c.out);
    // The launcher's clean-up copy deletes the archive once the launcher
    // has ended: wait for it.
    std::vector<std::string> expected = shipped;
    if (c.end == nullptr) expected.erase(std::find(expected.begin(), expected.end(), "app.jar"));
    expected.push_back("out.log");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> left = FilesBelow(folder);
    for (DWORD waited = 0; left != expected && waited < kRealVmTimeoutMs; waited += 100) {
      Sleep(100);
      left = FilesBelow(folder);
    }
    EXPECT_EQ(left, expected);
  }
}

// ---------------------------------------------------------------- failed starts

struct StartCase {
  const char* name;
  const char* jvmOptions;  // the INI file's JvmOptions
  DWORD exitCode;
  const char* text;  // of the one window; null: no window
  const char* details;
};

// Options the runtime is given through the INI file. This runtime refuses
// no option: it ignores those it does not know, and with a heap or a stack
// too small to run its own start-up it still reports the VM as created, so
// the launcher's first lookup of a class fails. What the user sees then is
// the launcher's message naming that class, the runtime's own error being
// printed to its C runtime's standard error (the runtimes users install
// refuse such options, and the launcher then shows its "cannot create"
// message).
TEST(RealVmStart, OptionsTheRuntimeCannotRunWith) {
  const StartCase cases[] = {
      // Ignored: the application runs (and ends with its exception).
      {"unknown option", "-XX:+NoSuchOption", kLaunchFailedExitCode, kInvokeFailed,
       "arg[0]=fail\r\n{user.dir}realvm.configured=null\r\nrealvm.ini=null\r\nerr 1\r\nout 2\r\nerr 3\r\n"},
      // The 32-bit runtime cannot make the launcher's first Java string, for
      // its own property. The 64-bit one ends the process with an access
      // violation inside jvm.dll before the launcher can say anything.
      sizeof(void*) == 4
          ? StartCase{"heap of one byte", "-Xmx1", kLaunchFailedExitCode, "Cannot create an object of java/lang/String", ""}
          : StartCase{"heap of one byte", "-Xmx1", 0xC0000005, nullptr, nullptr},
      // Setting that property overflows the stack.
      {"stack of one byte", "-Xss1", kLaunchFailedExitCode, "Error while calling setProperty", ""},
  };
  std::wstring root = MakeCaseRoot(L"start");
  std::wstring folder = root + L"\\Report";
  MakeApplicationFolder(folder, L"real_vm_report.exe");
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(folder + L"\\report.ini",
               std::string("[Application Configuration]\r\nJvmOptions=") + c.jvmOptions + "\r\n");
    RunResult result = RunProgram(folder + L"\\app.exe", {L"fail"}, root);
    EXPECT_EQ(result.exitCode, c.exitCode);
    if (c.text == nullptr) {
      EXPECT_TRUE(result.windows.empty());
      continue;
    }
    ASSERT_EQ(result.windows.size(), 1u);
    EXPECT_EQ(result.windows[0].text, c.text);
    std::string details = c.details;
    std::string path = ToUtf8(folder);
    if (std::size_t at = details.find("{user.dir}"); at != std::string::npos) {
      details.replace(at, 10, "user.dir=" + path + "\r\nvantrel.exe.path=" + path + "\\app.exe\r\n");
    }
    EXPECT_EQ(result.windows[0].details, details);
  }
}

// ---------------------------------------------------------------- second start

// on-second-start "forward" on the real runtime: the running application's
// secondStart gets a second start's Greek and Chinese arguments and its
// directory, on a thread other than main's (the launcher's forward thread,
// whose name this runtime does not keep), while main waits; the second start
// ends with 0 and shows nothing.
TEST(RealVmSecondStart, ForwardedArgumentsReachTheRunningApplication) {
  std::wstring root = MakeCaseRoot(L"forward");
  std::wstring folder = root + L"\\App";
  MakeApplicationFolder(folder, L"real_vm_forward.exe");
  LaunchOptions options;
  options.program = folder + L"\\app.exe";
  options.currentDirectory = root;
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess first;
  ASSERT_TRUE(first.Start(options));
  DWORD start = GetTickCount();
  while (!Exists(folder + L"\\started") && GetTickCount() - start < kRealVmTimeoutMs) Sleep(50);
  ASSERT_TRUE(Exists(folder + L"\\started")) << "main did not run";

  RunResult second = RunProgram(folder + L"\\app.exe", {L"--open", L"\u03b1\u03b2 \u4e2d.txt"}, root);
  EXPECT_EQ(second.exitCode, 0u);
  EXPECT_TRUE(second.windows.empty());
  EXPECT_EQ(first.WaitForExit(kRealVmTimeoutMs).value_or(kTerminatedExitCode), 0u);
  EXPECT_EQ(ReadFileBytes(folder + L"\\forwarded.txt"),
            "main thread=false\ndirectory=" + ToUtf8(root) +
                "\narg=--open\narg=\xCE\xB1\xCE\xB2 \xE4\xB8\xAD.txt\n");
  EXPECT_EQ(ReadFileBytes(folder + L"\\out.log"), "main returns\r\n");
}

}  // namespace
