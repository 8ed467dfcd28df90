// How a console-style Java program shows its output. A console launcher
// (built with `console = true`) started from a command prompt: what the
// program prints appears in the prompt's output, the launcher's own messages
// too, and the exit code reaches %ERRORLEVEL%. A windowed launcher: with
// unchanged streams, redirected by the prompt; with ShowConsole=1 in its INI
// file, in a console of its own.
//
// Each case lays out an application folder as a user would ship it: the
// launcher, the runtime beside it (jre\bin\server\jvm.dll, the test
// runtime) and the classes in app\. Prompts run `cmd /c` with their output
// going to files, which this test reads once the prompt has ended.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/archive_case.h"
#include "tests/e2e/launcher_case.h"
#include "tests/e2e/prompt_case.h"

namespace {

constexpr char kConsoleInvokeFailed[] = "Error while calling main(java/lang/String[])";
constexpr char kConsoleClassNotFound[] = "Class not found: com/example/console/Main";
constexpr char kConsoleJavaNotFound[] =
    "This application needs Java 6 or later, which was not found on this computer. "
    "You can download it from https://www.java.com/download/";

// A command prompt in `directory` (see prompt_case.h), in this test's code page.
PromptResult RunPrompt(const std::string& directory, const std::string& command, bool awaitChildren = false) {
  return ::RunPrompt(Widen(directory), Widen(command), kTimeoutMs, awaitChildren);
}

// The application folder of one case; `script` is the main class's script,
// none: no classes at all. `runtime` false leaves the runtime out.
// `launcher`: the configured launcher to ship as app.exe.
std::string MakeConsoleApplication(const std::string& name, const char* script, bool runtime = true,
                                   const wchar_t* launcher = L"console_launcher.exe") {
  std::string directory = MakeCaseDirectory("console-" + name);
  EXPECT_TRUE(CopyFileW(PathBesideThisProgram(launcher).c_str(), FromUtf8(directory + "\\app.exe").c_str(), FALSE));
  if (runtime) {
    std::string runtimePath = directory + "\\jre\\bin\\server\\jvm.dll";
    WriteBytes(runtimePath, "");  // makes its folders
    EXPECT_TRUE(CopyFileA(TestRuntimePath().c_str(), runtimePath.c_str(), FALSE));
  }
  if (script != nullptr) {
    WriteBytes(directory + "\\app\\com\\example\\console\\Main.class", "");
    WriteBytes(directory + "\\app\\com\\example\\console\\Main.script", script);
  }
  // %ERRORLEVEL% is read on a line of its own, after the launcher ended.
  WriteBytes(directory + "\\run.bat", "@echo off\r\napp.exe %*\r\necho errorlevel=%ERRORLEVEL%\r\n");
  return directory;
}

struct ConsoleCase {
  const char* name;
  const char* script;  // null: no main class
  bool runtime;
  std::vector<std::string> out;  // lines expected on standard output, in order
  std::vector<std::string> err;  // and on standard error
  const char* errorLevel;        // as the prompt prints it
};

// Each expected line in order, each a whole line of `text`.
void ExpectLinesInOrder(const std::string& text, const std::vector<std::string>& lines, const char* what) {
  std::size_t from = 0;
  for (const std::string& line : lines) {
    std::size_t at = text.find(line + "\r\n", from);
    while (at != std::string::npos && at != 0 && text[at - 1] != '\n') at = text.find(line + "\r\n", at + 1);
    if (at == std::string::npos) {
      ADD_FAILURE() << what << " lacks the line \"" << line << "\" (in order) in:\n" << text;
      return;
    }
    from = at + line.size();
  }
}

}  // namespace

// The program's output, the launcher's messages and the exit code as a
// batch file run from a prompt sees them.
TEST(ConsoleLauncher, OutputAndExitCodeReachThePrompt) {
  const ConsoleCase cases[] = {
      {"returns", "out hello from a console program\nargs\nerr a line on standard error\n", true,
       {"hello from a console program", "arg[0]=uno", "arg[1]=dos tres"}, {"a line on standard error"},
       "errorlevel=0"},
      {"exits", "out about to exit\nexit 3\nout never printed\n", true, {"about to exit"}, {}, "errorlevel=3"},
      {"throws", "out before the exception\nthrow java.lang.IllegalStateException it went wrong\n", true,
       {"before the exception"},
       {"Exception in thread \"main\" java.lang.IllegalStateException: it went wrong", kConsoleInvokeFailed},
       "errorlevel=-1"},
      {"no-class", nullptr, true, {}, {kConsoleClassNotFound}, "errorlevel=-1"},
      {"no-runtime", "out never printed\n", false, {}, {kConsoleJavaNotFound}, "errorlevel=-1"},
  };
  for (const ConsoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory = MakeConsoleApplication(c.name, c.script, c.runtime);
    PromptResult prompt = RunPrompt(directory, "run.bat uno \"dos tres\"");
    std::vector<std::string> out = c.out;
    out.push_back(c.errorLevel);
    ExpectLinesInOrder(prompt.out, out, "standard output");
    ExpectLinesInOrder(prompt.err, c.err, "standard error");
    EXPECT_EQ(prompt.out.find("never printed"), std::string::npos) << prompt.out;
    // Nothing else was shown: no message box, no dialog.
    if (c.err.empty()) EXPECT_EQ(prompt.err, "");
  }
}

// delete-on-exit in a console launcher: the archive it extracted beside
// itself (which holds the main class) is gone once the program has ended,
// however it ended; `cmd /c` still ends with the program's exit code. The
// clean-up child waits for the launcher, and the prompt's job for the child.
TEST(ConsoleLauncher, DeleteOnExitHoweverTheProgramEnds) {
  struct EndCase {
    const char* name;
    const char* script;
    DWORD exitCode;
    const char* out;
  };
  const EndCase cases[] = {
      {"exits", "out about to exit\nexit 3\nout never printed\n", 3, "about to exit\r\n"},
      {"returns", "out returning\n", 0, "returning\r\n"},
      {"throws", "out before the exception\nthrow java.lang.IllegalStateException boom\n", kFailureExitCode,
       "before the exception\r\n"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The runtime beside the launcher; the classes only in the archive.
    std::string directory = MakeConsoleApplication("delete-" + std::string(c.name), nullptr);
    std::wstring launcher =
        MakeLauncher(directory, {{config_id::kDeleteExtractedOnExit, "1"}, {config_id::kExtractionMode, "0"}},
                     L"console_launcher.exe");
    std::string jar =
        StoredZip({{"com/example/console/Main.class", ""}, {"com/example/console/Main.script", c.script}});
    WriteArchiveResource(launcher, {{"app.jar", kArchiveTime, &jar}});
    PromptResult prompt = RunPrompt(directory, "tamo.exe", true);
    EXPECT_EQ(prompt.exitCode, c.exitCode);
    EXPECT_EQ(prompt.out, c.out);
    EXPECT_EQ(GetFileAttributesA((directory + "\\app.jar").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the extracted archive is still there";
  }
}

// `app | more`: the pipe ends when the launcher ends, not when its clean-up
// copy does, which inherits none of the launcher's handles. Here the copy
// waits for the extraction folder's lock, which the test holds meanwhile.
TEST(ConsoleLauncher, PipeEndsWithTheLauncherWhileItsCleanupStillWaits) {
  std::string directory = MakeConsoleApplication("cleanup-pipe", nullptr);
  std::wstring launcher =
      MakeLauncher(directory, {{config_id::kDeleteExtractedOnExit, "1"}, {config_id::kExtractionMode, "0"}},
                   L"console_launcher.exe");
  std::string jar = StoredZip({{"com/example/console/Main.class", ""},
                               {"com/example/console/Main.script", "out hello\nwait-file " + directory + "\\go\n"}});
  WriteArchiveResource(launcher, {{"app.jar", kArchiveTime, &jar}});

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  UniqueHandle reader(readEnd);
  UniqueHandle writer(writeEnd);
  SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writer.get();
  startup.hStdError = writer.get();
  std::wstring command = L"\"" + launcher + L"\"";
  PROCESS_INFORMATION started = {};
  ASSERT_TRUE(CreateProcessW(launcher.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             FromUtf8(directory).c_str(), &startup, &started));
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  writer.reset();

  auto readUntil = [&](bool toTheEnd) {
    std::string text;
    char buffer[256];
    DWORD read = 0;
    while ((toTheEnd || text.find('\n') == std::string::npos) &&
           ReadFile(reader.get(), buffer, sizeof buffer, &read, nullptr) && read != 0) {
      text.append(buffer, read);
    }
    return text;
  };
  EXPECT_EQ(readUntil(false), "hello\r\n");
  UniqueFile lock(CreateFileA((directory + "\\extraction.vtlock").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr));
  ASSERT_TRUE(lock);
  OVERLAPPED whole = {};
  ASSERT_TRUE(LockFileEx(lock.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole));
  WriteBytes(directory + "\\go", "");

  EXPECT_EQ(readUntil(true), "");
  ASSERT_EQ(WaitForSingleObject(process.get(), kTimeoutMs), WAIT_OBJECT_0);
  DWORD exitCode = kFailureExitCode;
  GetExitCodeProcess(process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(Exists(directory + "\\app.jar")) << "the clean-up ran before the pipe ended, or without the lock";

  lock.reset();
  bool gone = false;
  for (DWORD waited = 0; waited < kTimeoutMs && !gone; waited += 100) {
    gone = !Exists(directory + "\\app.jar") && !Exists(directory + "\\extraction.vtlock");
    if (!gone) Sleep(100);
  }
  EXPECT_TRUE(gone) << "the clean-up left the archive or the lock's file";
}

// No usable runtime: the configured message on standard error, then the
// search's report below "Details:", each step tried and what it passed
// over; nothing on standard output, and the prompt ends with -1.
TEST(ConsoleLauncher, NoRuntimePrintsTheSearchReport) {
  const std::string own = sizeof(void*) == 4 ? "32-bit" : "64-bit";
  std::string directory = MakeConsoleApplication("search-report", "out never printed\n", false);
  MakeLauncher(directory, {{config_id::kJvmSearchOrder, "05"}, {config_id::kJvmPath, "jre\\bin\\server\\jvm.dll"}},
               L"console_launcher.exe");
  // Step 5 reads JAVA_HOME from the environment the prompt passes on.
  char javaHome[MAX_PATH];
  DWORD javaHomeLength = GetEnvironmentVariableA("JAVA_HOME", javaHome, sizeof javaHome);
  SetEnvironmentVariableA("JAVA_HOME", nullptr);
  PromptResult prompt = RunPrompt(directory, "tamo.exe");
  if (javaHomeLength != 0) SetEnvironmentVariableA("JAVA_HOME", javaHome);
  EXPECT_EQ(prompt.exitCode, kFailureExitCode);
  EXPECT_EQ(prompt.out, "");
  EXPECT_EQ(prompt.err, std::string(kConsoleJavaNotFound) +
                            "\r\n"
                            "\r\n"
                            "Details:\r\n"
                            "Java runtime search (order \"05\", Java 1.6 or later, " + own + "):\r\n"
                            "Step 0: the configured jvm-path entries\r\n"
                            "  jre\\bin\\server\\jvm.dll: file missing\r\n"
                            "Step 5: JAVA_HOME\\jre\\bin\\client\\jvm.dll\r\n"
                            "  JAVA_HOME: not set\r\n");
}

// `cmd /c app.exe` ends with the launcher's exit code, all 32 bits of it.
TEST(ConsoleLauncher, PromptEndsWithTheFullExitCode) {
  struct ExitCase {
    const char* script;
    DWORD exitCode;
  };
  for (const ExitCase& c : {ExitCase{"exit 305419896\n", 0x12345678}, ExitCase{"out done\n", 0},
                            ExitCase{"throw java.lang.RuntimeException\n", kFailureExitCode}}) {
    SCOPED_TRACE(c.script);
    std::string directory = MakeConsoleApplication("exit-code", c.script);
    PromptResult prompt = RunPrompt(directory, "app.exe");
    EXPECT_EQ(prompt.exitCode, c.exitCode);
  }
}

// A windowed launcher whose streams are "unchanged", started from a batch
// file that redirects them: the output lands in the file, and the batch
// file waits for the program, so %ERRORLEVEL% is its exit code.
TEST(WindowedLauncher, UnchangedStreamsGoWhereThePromptRedirectsThem) {
  struct RedirectCase {
    const char* name;
    const char* script;
    std::vector<std::string> lines;
    const char* errorLevel;
  };
  const RedirectCase cases[] = {
      {"returns", "out hello from a windowed program\nerr a line on standard error\nargs\n",
       {"hello from a windowed program", "a line on standard error", "arg[0]=uno", "arg[1]=dos tres"}, "errorlevel=0"},
      {"exits", "out about to exit\nexit 3\n", {"about to exit"}, "errorlevel=3"},
  };
  for (const RedirectCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string directory = MakeConsoleApplication(std::string("windowed-") + c.name, c.script, true,
                                                   L"windowed_launcher.exe");
    WriteBytes(directory + "\\redirect.bat",
               "@echo off\r\napp.exe %* > out.txt 2>&1\r\necho errorlevel=%ERRORLEVEL%\r\n");
    PromptResult prompt = RunPrompt(directory, "redirect.bat uno \"dos tres\"");
    ExpectLinesInOrder(ReadBytes(directory + "\\out.txt"), c.lines, "out.txt");
    EXPECT_EQ(prompt.out, std::string(c.errorLevel) + "\r\n");
    EXPECT_EQ(prompt.err, "");
  }
}

// The text of the console that process `processId` has, "" while it has none
// (or this process cannot attach to it). Rows end with '\n', trailing blanks cut.
std::string ConsoleText(DWORD processId) {
  if (!AttachConsole(processId)) return "";
  std::string text;
  UniqueFile screen(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (screen.get() != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen.get(), &info)) {
    std::vector<char> row(static_cast<std::size_t>(info.dwSize.X));
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
      DWORD read = 0;
      ReadConsoleOutputCharacterA(screen.get(), row.data(), static_cast<DWORD>(row.size()), {0, y}, &read);
      std::string line(row.data(), read);
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
  }
  screen.reset();
  FreeConsole();
  return text;
}

// ShowConsole=1 in the INI file gives a windowed launcher a console of its
// own and sends both streams there, although they are configured "captured".
TEST(WindowedLauncher, ShowConsoleSendsBothStreamsToANewConsole) {
  FreeConsole();  // this program's own, if the harness gave it one: it attaches to the launcher's
  std::string directory = MakeConsoleApplication(
      "show-console", "out printed to the console\nerr and its error line\nsleep 600000\n", true,
      L"show_console_launcher.exe");
  WriteBytes(directory + "\\app.ini", "[Application Configuration]\r\nShowConsole=1\r\n");
  LaunchOptions options;
  options.program = FromUtf8(directory + "\\app.exe");
  WatchedProcess process;  // ends the launcher when the test is done
  ASSERT_TRUE(process.Start(options));
  std::string text;
  for (DWORD waited = 0; waited < kTimeoutMs && text.find("and its error line\n") == std::string::npos;
       waited += 200) {
    Sleep(200);
    text = ConsoleText(process.processId());
  }
  EXPECT_NE(text.find("printed to the console\n"), std::string::npos) << text;
  EXPECT_NE(text.find("and its error line\n"), std::string::npos) << text;
}
