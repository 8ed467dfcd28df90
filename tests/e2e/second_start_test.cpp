// A second start of an application that allows one instance, as a person
// meets it: with on-second-start "activate" the running instance's window
// comes to the front, restored if it was minimised, and the second start
// ends with 0 and shows nothing; with "message" (and in a launcher without
// the entry) it shows the already-running message as it always did. The
// first instance runs the example main class on the test runtime, whose
// script opens its window; a window of this test takes the foreground before
// each second start.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/unique_handle.h"
#include "config/resource_ids.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

constexpr char kAlreadyRunning[] = "Tamo ya est\xC3\xA1 activo.";
constexpr char kApplicationClass[] = "VantrelTestJvmWindow";
constexpr char kApplicationTitle[] = "Tamo window";
// The single-instance mutex is named after the main class in slash form; the
// running instance publishes its process id in a file mapping beside it.
constexpr char kInstanceMutex[] = "com/tamo/ui/TamoLauncher";
constexpr char kInstanceMapping[] = "com/tamo/ui/TamoLauncher:process";
constexpr DWORD kPollMs = 50;
constexpr DWORD kSettleLimitMs = 20000;

// Polls `done` until it holds or the limit passes; its last answer.
template <typename Done>
bool PollUntil(Done done, DWORD limitMs = kSettleLimitMs) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limitMs) return done();
    Sleep(kPollMs);
  }
  return true;
}

std::string TitleOf(HWND window) {
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  return ToUtf8(title);
}

std::string Describe(HWND window) {
  if (window == nullptr) return "no window";
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  return std::string(className) + " \"" + TitleOf(window) + "\"";
}

// Of two top-level windows, the one higher in the Z order.
HWND HigherOf(HWND a, HWND b) {
  for (HWND window = GetTopWindow(nullptr); window != nullptr; window = GetWindow(window, GW_HWNDNEXT)) {
    if (window == a || window == b) return window;
  }
  return nullptr;
}

// Has the window's thread handle every message sent or posted to it before
// now (a restore posted by a second start included): a marker that the
// moment for a change has passed.
void Drain(HWND window) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
}

LRESULT CALLBACK FrontWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

// A visible window of this test, on a thread of its own that serves its
// messages, made the foreground window: what the user works in when the
// application is started a second time.
class FrontWindow {
 public:
  FrontWindow() {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      WNDCLASSW windowClass = {};
      windowClass.lpfnWndProc = FrontWindowProc;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.lpszClassName = L"SecondStartFrontWindow";
      RegisterClassW(&windowClass);  // fails harmlessly when already registered
      window_ = CreateWindowExW(0, L"SecondStartFrontWindow", L"Front window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                40, 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
      // Wine lets any process take the foreground; on Windows this test,
      // started from a console, may take it too while it has the user's input.
      SetForegroundWindow(window_);
      SetEvent(ready);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
    WaitForSingleObject(ready, kSettleLimitMs);
    CloseHandle(ready);
  }
  ~FrontWindow() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
  std::thread thread_;
};

struct FirstInstance {
  Application application;
  std::wstring launcher;
  std::string trace;
  std::string release;  // main's `wait-file` goes on once it exists
  WatchedProcess process;
};

// A launcher with the given on-second-start entry ("1", "0", or "" for a
// launcher without it) for a script in which "{dir}" stands for the case's
// directory.
void MakeFirst(FirstInstance& first, const char* name, const char* onSecondStart, const std::string& script,
               const Settings& more = {}) {
  first.application = MakeApplication(name, "");
  first.release = first.application.directory + "\\release";
  first.trace = first.application.directory + "\\trace.txt";
  WriteBytes(first.application.directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.script",
             Expand(script, first.application.directory));
  Set(first.application, config_id::kOnSecondStart, onSecondStart);
  for (const auto& [id, text] : more) Set(first.application, id, text);
  first.launcher = MakeLauncher(first.application.directory, first.application.settings);
}

// The first start.
void StartFirst(FirstInstance& first, const char* name, const char* onSecondStart, const std::string& script,
                const Settings& more = {}) {
  MakeFirst(first, name, onSecondStart, script, more);
  LaunchOptions options;
  options.program = first.launcher;
  options.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_TEST_JVM_TRACE", FromUtf8(first.trace)}};
  ASSERT_TRUE(first.process.Start(options));
}

// The application's window, once the first instance shows it.
HWND WaitForApplicationWindow(FirstInstance& first) {
  std::optional<WatchedWindow> window = first.process.WaitForWindow(kTimeoutMs);
  if (!window) return nullptr;
  EXPECT_EQ(window->className, kApplicationClass);
  EXPECT_EQ(window->caption, kApplicationTitle);
  return window->handle;
}

// Once the first instance's main runs (it holds the mutex by then).
bool WaitForMain(const FirstInstance& first) {
  return PollUntil([&] { return !TraceLines(first.trace, "main com.tamo.ui.TamoLauncher").empty(); }, kTimeoutMs);
}

// The second start of the same launcher, run to its end; its messages are
// answered with OK.
Outcome StartSecond(const FirstInstance& first) {
  LaunchOptions options;
  options.program = first.launcher;
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess second;
  EXPECT_TRUE(second.Start(options));
  DWORD exitCode = second.RunToEnd(kTimeoutMs);
  EXPECT_FALSE(second.timedOut());
  return {exitCode, second.windows()};
}

void ExpectAlreadyRunning(const Outcome& second) {
  ASSERT_EQ(second.windows.size(), 1u);
  EXPECT_EQ(second.windows[0].className, "#32770");
  EXPECT_EQ(second.windows[0].caption, "Error");
  EXPECT_EQ(second.windows[0].text, kAlreadyRunning);
  EXPECT_EQ(second.exitCode, 0u);
}

// The application closes its window and ends as usual.
void EndFirst(FirstInstance& first, HWND window) {
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
  WriteBytes(first.release, "go on\r\n");
  EXPECT_EQ(first.process.WaitForExit(kTimeoutMs).value_or(kTerminatedExitCode), 0u);
}

TEST(SecondStart, ActivateBringsTheRunningWindowToTheFrontRestoredAndEndsWithZero) {
  struct Case {
    const char* name;
    bool minimised;
  };
  const Case cases[] = {{"second-start-minimised", true}, {"second-start-behind", false}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    FirstInstance first;
    StartFirst(first, t.name, "1", "window 120000 Tamo window\n");
    HWND application = WaitForApplicationWindow(first);
    ASSERT_NE(application, nullptr) << "the first start showed no window";
    if (t.minimised) {
      ShowWindow(application, SW_MINIMIZE);
      ASSERT_TRUE(PollUntil([&] { return IsIconic(application) != FALSE; }));
    }
    FrontWindow front;
    ASSERT_TRUE(PollUntil([&] { return GetForegroundWindow() == front.get(); }))
        << "in front: " << Describe(GetForegroundWindow());
    ASSERT_EQ(HigherOf(application, front.get()), front.get());

    Outcome second = StartSecond(first);
    EXPECT_EQ(second.exitCode, 0u);
    EXPECT_TRUE(Texts(second).empty()) << "the second start showed " << Texts(second)[0];

    EXPECT_TRUE(PollUntil([&] { return !IsIconic(application) && IsWindowVisible(application); }))
        << "the window stayed minimised";
    EXPECT_TRUE(PollUntil([&] { return GetForegroundWindow() == application; }))
        << "in front: " << Describe(GetForegroundWindow());
    EXPECT_TRUE(PollUntil([&] { return HigherOf(application, front.get()) == application; }))
        << "the window stayed behind the other one";
    EndFirst(first, application);
  }
}

// "message", and a launcher without the entry, show the message as before;
// the running window stays where it was, minimised.
TEST(SecondStart, MessageShowsAlreadyRunningAndLeavesTheWindowAlone) {
  struct Case {
    const char* name;
    const char* onSecondStart;
  };
  const Case cases[] = {{"second-start-message", "0"}, {"second-start-no-entry", ""}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    FirstInstance first;
    StartFirst(first, t.name, t.onSecondStart, "window 120000 Tamo window\n");
    HWND application = WaitForApplicationWindow(first);
    ASSERT_NE(application, nullptr) << "the first start showed no window";
    ShowWindow(application, SW_MINIMIZE);
    ASSERT_TRUE(PollUntil([&] { return IsIconic(application) != FALSE; }));

    ExpectAlreadyRunning(StartSecond(first));
    // Which window the system activates once the message has gone is its own
    // choice (Wine may pick the minimised window); a restore is not.
    Drain(application);
    EXPECT_TRUE(IsIconic(application)) << "the window was restored";
    EndFirst(first, application);
  }
}

// With "activate" but no window to bring forward yet (the VM runs, main
// waits; also with the splash up, which is the launcher's and not the
// application's), the second start shows the message and ends as it always
// did.
TEST(SecondStart, ActivateWithoutAWindowYetShowsAlreadyRunning) {
  struct Case {
    const char* name;
    Settings more;
    bool splash;
  };
  const Case cases[] = {
      {"second-start-no-window", {}, false},
      {"second-start-splash-only", {{config_id::kSplashSeconds, "-1"}, {config_id::kSplashTitle, "Tamo splash"}}, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    FirstInstance first;
    StartFirst(first, t.name, "1", "wait-file {dir}\\release\n", t.more);
    ASSERT_TRUE(WaitForMain(first)) << "main did not start";
    if (t.splash) {
      std::optional<WatchedWindow> splash = first.process.WaitForWindow(kTimeoutMs);
      ASSERT_TRUE(splash) << "no splash";
      EXPECT_EQ(splash->className, "Static");
      EXPECT_EQ(splash->caption, "Tamo splash");
    }
    ExpectAlreadyRunning(StartSecond(first));
    EndFirst(first, nullptr);
  }
}

// A mapping made by another program (here this test, which also holds the
// mutex and shows a window) cannot make the launcher bring a window of a
// different executable forward, nor does a process id of no running process
// count: the second start shows its message.
TEST(SecondStart, ActivateTrustsOnlyAProcessOfTheSameExecutable) {
  FirstInstance probe;
  MakeFirst(probe, "second-start-crafted", "1", "out never runs\n");

  // The id of a process that has ended.
  PROCESS_INFORMATION ended = {};
  STARTUPINFOW startup = {sizeof startup};
  wchar_t command[] = L"cmd.exe /c exit 0";
  ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &ended));
  UniqueHandle endedProcess(ended.hProcess);
  UniqueHandle endedThread(ended.hThread);
  WaitForSingleObject(ended.hProcess, kTimeoutMs);

  FrontWindow front;
  struct Case {
    const char* name;
    DWORD processId;
  };
  const Case cases[] = {{"this test's process", GetCurrentProcessId()}, {"an ended process", ended.dwProcessId}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    UniqueHandle mutex(CreateMutexA(nullptr, TRUE, kInstanceMutex));
    ASSERT_TRUE(mutex);
    UniqueHandle mapping(
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), kInstanceMapping));
    ASSERT_TRUE(mapping);
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD));
    ASSERT_NE(view, nullptr);
    *static_cast<DWORD*>(view) = t.processId;
    UnmapViewOfFile(view);
    ExpectAlreadyRunning(StartSecond(probe));
  }
}

// The running instance ends while a second start still shows its message:
// the next start runs, since the second start let go of the mutex before
// showing anything.
TEST(SecondStart, InstanceEndedWhileTheMessageShowsLetsTheNextStartRun) {
  FirstInstance first;
  StartFirst(first, "second-start-ended-meanwhile", "0", "wait-file {dir}\\release\n");
  ASSERT_TRUE(WaitForMain(first));

  LaunchOptions options;
  options.program = first.launcher;
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess second;
  ASSERT_TRUE(second.Start(options));
  std::optional<WatchedWindow> message = second.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, kAlreadyRunning);
  EndFirst(first, nullptr);

  // main goes on at once: its file is there.
  Outcome third = StartSecond(first);
  EXPECT_EQ(Texts(third), std::vector<std::string>{});
  EXPECT_EQ(third.exitCode, 0u);

  second.Close(*message, CloseAction::kOk);
  EXPECT_EQ(second.WaitForExit(kTimeoutMs), std::optional<DWORD>(0));
}

// A mutex of the name that this user may not open (made by another user or
// a service): the start runs without owning it, and leaves the id that
// later starts would activate to the mutex's owner.
TEST(SecondStart, StartThatDoesNotOwnTheMutexPublishesNoProcessId) {
  FirstInstance first;
  MakeFirst(first, "second-start-not-owner", "1", "out ran\n");
  // Only waiting on it is granted, to everyone.
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  alignas(ACL) unsigned char aclBytes[128];
  auto* acl = reinterpret_cast<ACL*>(aclBytes);
  ASSERT_TRUE(InitializeAcl(acl, sizeof aclBytes, ACL_REVISION));
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE, everyone));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
  UniqueHandle mutex(CreateMutexA(&attributes, FALSE, kInstanceMutex));
  FreeSid(everyone);
  ASSERT_TRUE(mutex);
  ASSERT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kInstanceMutex), nullptr) << "the mutex opens with full access";
  // What the owner published.
  UniqueHandle mapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), kInstanceMapping));
  ASSERT_TRUE(mapping);
  auto* published = static_cast<DWORD*>(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD)));
  ASSERT_NE(published, nullptr);
  *published = GetCurrentProcessId();

  Outcome run = StartSecond(first);
  EXPECT_EQ(Texts(run), std::vector<std::string>{});
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(ReadBytes(first.application.directory + "\\out.log"), "ran\r\n");
  EXPECT_EQ(*published, GetCurrentProcessId());
  UnmapViewOfFile(published);
}

// on-second-start "forward": a launcher whose forward-method is the main
// class's secondStart, acted out by the script beside main's.
constexpr char kForwardMethod[] = "com.tamo.ui.TamoLauncher.secondStart";
constexpr char kForwardedTrace[] = "secondStart com.tamo.ui.TamoLauncher";

void MakeForwarding(FirstInstance& first, const char* name, const char* method, const std::string& mainScript,
                    const std::string& forwardScript) {
  MakeFirst(first, name, "2", mainScript, {{config_id::kForwardMethod, method}});
  WriteBytes(first.application.directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.secondStart.script",
             forwardScript);
}

// The first start, its runtime's trace in first.trace, with more environment.
void StartMade(FirstInstance& first, std::vector<std::pair<std::wstring, std::optional<std::wstring>>> more = {}) {
  LaunchOptions options;
  options.program = first.launcher;
  options.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_TEST_JVM_TRACE", FromUtf8(first.trace)}};
  options.environment.insert(options.environment.end(), more.begin(), more.end());
  ASSERT_TRUE(first.process.Start(options));
}

void StartForwarding(FirstInstance& first, const char* name, const char* method, const std::string& mainScript,
                     const std::string& forwardScript) {
  MakeForwarding(first, name, method, mainScript, forwardScript);
  StartMade(first);
}

// A second start with these arguments, started in directory.
Outcome StartSecondWith(const FirstInstance& first, std::vector<std::wstring> arguments,
                        const std::string& directory) {
  LaunchOptions options = Launcher(first.launcher, std::move(arguments));
  options.currentDirectory = FromUtf8(directory);
  return RunLauncher(options);
}

// Two second starts while the application's window is up (main has returned;
// the VM waits for the window): each ends with 0 and shows nothing, the
// running instance gets their arguments and directories in order, on its
// forward thread, and its window comes to the front.
TEST(SecondStart, ForwardHandsTheArgumentsAndDirectoryToTheRunningInstance) {
  FirstInstance first;
  StartForwarding(first, "second-start-forward", kForwardMethod, "window 120000 Tamo window\n",
                  "args\nproperty vantrel.forward.directory\nthread-name\n");
  HWND application = WaitForApplicationWindow(first);
  ASSERT_NE(application, nullptr) << "the first start showed no window";
  std::string work = first.application.directory + "\\work dir";
  ASSERT_TRUE(CreateDirectoryW(FromUtf8(work).c_str(), nullptr));
  FrontWindow front;
  ASSERT_TRUE(PollUntil([&] { return GetForegroundWindow() == front.get(); }));

  Outcome second = StartSecondWith(first, {L"--open", L"a b.txt", L"caf\u00e9"}, work);
  EXPECT_EQ(second.exitCode, 0u);
  EXPECT_EQ(Texts(second), std::vector<std::string>{});
  Outcome third = StartSecondWith(first, {}, first.application.directory);
  EXPECT_EQ(third.exitCode, 0u);
  EXPECT_EQ(Texts(third), std::vector<std::string>{});

  EXPECT_TRUE(PollUntil([&] { return TraceLines(first.trace, kForwardedTrace).size() == 2; }));
  EXPECT_EQ(TraceLines(first.trace, kForwardedTrace),
            (std::vector<std::string>{
                "secondStart com.tamo.ui.TamoLauncher thread=\"Vantrel forward thread\" "
                "args=[\"--open\",\"a b.txt\",\"caf\xC3\xA9\"]",
                "secondStart com.tamo.ui.TamoLauncher thread=\"Vantrel forward thread\" args=[]"}));
  EXPECT_TRUE(PollUntil([&] { return GetForegroundWindow() == application; }))
      << "in front: " << Describe(GetForegroundWindow());
  EndFirst(first, application);
  // System.out writes in the example launcher's code page, Windows-1252.
  EXPECT_EQ(ReadBytes(first.application.directory + "\\out.log"),
            "arg[0]=--open\r\narg[1]=a b.txt\r\narg[2]=caf\xE9\r\n"
            "vantrel.forward.directory=" + work + "\r\nthread=Vantrel forward thread\r\n"
            "vantrel.forward.directory=" + first.application.directory + "\r\nthread=Vantrel forward thread\r\n");
}

// A forward-method that cannot be called or fails: the second start was
// taken and ends quietly; the running instance writes it to its log and goes
// on (main carries on to its end, and a later second start is forwarded as
// usual).
TEST(SecondStart, ForwardToAMethodThatFailsLeavesTheRunningInstanceGoingOn) {
  struct Case {
    const char* name;
    const char* method;
    const char* forwardScript;
    const char* traced;
    const char* logged;  // the end of a line of the troubleshooting log
  };
  const Case cases[] = {
      {"second-start-forward-no-class", "com.tamo.Missing.secondStart", "out never\n",
       "FindClass com/tamo/Missing not found", "] No se encuentra la clase: com/tamo/Missing"},
      {"second-start-forward-no-method", "com.tamo.ui.TamoLauncher.other", "out never\n",
       "GetStaticMethodID com.tamo.ui.TamoLauncher.other([Ljava/lang/String;)V not found", nullptr},
      {"second-start-forward-no-dot", "secondStart", "out never\n", nullptr, nullptr},
      {"second-start-forward-throws", kForwardMethod, "throw java.lang.IllegalStateException refused\n",
       "throw java.lang.IllegalStateException \"refused\"", nullptr},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    FirstInstance first;
    MakeForwarding(first, t.name, t.method, "wait-file {dir}\\release\nout main went on\n", t.forwardScript);
    std::string log = first.application.directory + "\\run.log";
    StartMade(first, {{L"VANTREL_LOG", FromUtf8(log)}});
    ASSERT_TRUE(WaitForMain(first));
    for (int start = 0; start < 2; ++start) {
      Outcome second = StartSecondWith(first, {L"x"}, first.application.directory);
      EXPECT_EQ(second.exitCode, 0u);
      EXPECT_EQ(Texts(second), std::vector<std::string>{});
    }
    if (t.traced != nullptr) {
      EXPECT_TRUE(PollUntil([&] { return TraceLines(first.trace, t.traced).size() >= 2; })) << t.traced;
    }
    EndFirst(first, nullptr);
    EXPECT_EQ(ReadBytes(first.application.directory + "\\out.log"), "main went on\r\n");
    if (t.logged != nullptr) {
      std::size_t logged = 0;
      for (const std::string& line : TraceLines(log, "")) {
        std::string_view end(t.logged);
        logged += line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
      }
      EXPECT_EQ(logged, 2u) << ReadBytes(log);
    }
  }
}

// A running instance that takes no forwarded start (its VM is not created
// yet, so main has not been called): after waiting a few seconds the second
// start shows the message as before.
TEST(SecondStart, ForwardWithoutAnAnswerShowsAlreadyRunning) {
  FirstInstance first;
  MakeForwarding(first, "second-start-forward-no-answer", kForwardMethod, "out main ran\n", "out never\n");
  UniqueHandle gate(CreateEventW(nullptr, TRUE, FALSE, L"second-start-forward-gate"));
  StartMade(first, {{L"VANTREL_TEST_JVM_CREATE_GATE", L"second-start-forward-gate"}});
  ASSERT_TRUE(PollUntil([] {
    UniqueHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, kInstanceMapping));
    return static_cast<bool>(mapping);
  })) << "the first start published no process id";

  ExpectAlreadyRunning(StartSecondWith(first, {L"x"}, first.application.directory));
  SetEvent(gate.get());
  EXPECT_EQ(first.process.WaitForExit(kTimeoutMs).value_or(kTerminatedExitCode), 0u);
  EXPECT_EQ(ReadBytes(first.application.directory + "\\out.log"), "main ran\r\n");
  EXPECT_EQ(TraceLines(first.trace, kForwardedTrace), std::vector<std::string>{});
}

}  // namespace
