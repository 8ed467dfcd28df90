// The splash picture as a person meets it: when it shows, where, how large,
// when it goes, and which window is in front afterwards. The launcher runs
// the example main class on the test runtime, whose script opens windows on
// cue; a watcher polls the process's windows every 20 ms. The application
// goes on to its end only when the watcher lets it ("release"): its windows
// are closed and main's `wait-file` finds the release file, so that what
// happens before the end never depends on how fast the machine is.

#include "config/resource_ids.h"
#include "tests/e2e/launcher_case.h"

#include <cstdint>
#include <functional>

namespace {

constexpr char kTitle[] = "Tamo splash";
constexpr char kApplicationTitle[] = "Tamo window";
constexpr char kApplicationClass[] = "VantrelTestJvmWindow";
constexpr DWORD kPollMs = 20;
// Let the application end when nothing else did by then.
constexpr DWORD kReleaseAnywayMs = 30000;
// GetTickCount's steps on Windows (15.6 ms), twice: a span measured with it
// may come out this much short.
constexpr DWORD kTickSlackMs = 32;
constexpr int kMessageBoxTextId = 0xFFFF;

// A bitmap resource (BITMAPINFOHEADER and bottom-up rows, no file header)
// of one colour, 24 bits a pixel.
std::string SolidBitmap(int width, int height, COLORREF colour) {
  int stride = (width * 3 + 3) & ~3;
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = static_cast<DWORD>(stride * height);
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  std::string row(static_cast<std::size_t>(stride), '\0');
  for (int x = 0; x < width; ++x) {
    row[x * 3] = static_cast<char>(GetBValue(colour));
    row[x * 3 + 1] = static_cast<char>(GetGValue(colour));
    row[x * 3 + 2] = static_cast<char>(GetRValue(colour));
  }
  for (int y = 0; y < height; ++y) bytes += row;
  return bytes;
}

// Replaces the splash bitmap of a launcher.
void SetSplashBitmap(const std::wstring& launcher, const std::string& bitmap) {
  HANDLE update = BeginUpdateResourceW(launcher.c_str(), FALSE);
  ASSERT_NE(update, nullptr);
  EXPECT_TRUE(UpdateResourceW(update, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(resource_id::kSplashBitmap),
                              MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), const_cast<char*>(bitmap.data()),
                              static_cast<DWORD>(bitmap.size())));
  EXPECT_TRUE(EndUpdateResourceW(update, FALSE));
}

// A resource type or name: a number, or a text kept here.
struct ResourceId {
  std::wstring text;
  WORD number = 0;
  explicit ResourceId(LPCWSTR id) {
    if (IS_INTRESOURCE(id)) number = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(id));
    else text = id;
  }
  LPCWSTR get() const { return text.empty() ? MAKEINTRESOURCEW(number) : text.c_str(); }
};

struct ResourceCopy {
  ResourceId type;
  ResourceId name;
  WORD language;
  std::string data;
};

struct ResourceCopies {
  HMODULE module;
  std::vector<ResourceCopy> copies;
};

BOOL CALLBACK CopyLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR parameter) {
  auto* all = reinterpret_cast<ResourceCopies*>(parameter);
  HRSRC found = FindResourceExW(module, type, name, language);
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  all->copies.push_back({ResourceId(type), ResourceId(name), language, std::string(data, SizeofResource(module, found))});
  return TRUE;
}

BOOL CALLBACK CopyName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR parameter) {
  EnumResourceLanguagesW(module, type, name, CopyLanguage, parameter);
  return TRUE;
}

BOOL CALLBACK CopyType(HMODULE module, LPWSTR type, LONG_PTR parameter) {
  EnumResourceNamesW(module, type, CopyName, parameter);
  return TRUE;
}

// Removes the splash bitmap of a launcher: every other resource is written back
// into an emptied resource section (Wine's UpdateResourceW, given no data,
// leaves a single resource in place).
void RemoveSplashBitmap(const std::wstring& launcher) {
  ResourceCopies all{LoadLibraryExW(launcher.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), {}};
  ASSERT_NE(all.module, nullptr);
  EnumResourceTypesW(all.module, CopyType, reinterpret_cast<LONG_PTR>(&all));
  FreeLibrary(all.module);
  HANDLE update = BeginUpdateResourceW(launcher.c_str(), TRUE);
  ASSERT_NE(update, nullptr);
  for (ResourceCopy& copy : all.copies) {
    if (copy.type.get() == MAKEINTRESOURCEW(2) && copy.name.get() == MAKEINTRESOURCEW(resource_id::kSplashBitmap))
      continue;
    EXPECT_TRUE(UpdateResourceW(update, copy.type.get(), copy.name.get(), copy.language, copy.data.data(),
                                static_cast<DWORD>(copy.data.size())));
  }
  EXPECT_TRUE(EndUpdateResourceW(update, FALSE));
}

struct SeenWindow {
  HWND handle;
  std::string className;
  std::string title;
  std::string text;    // message box or details dialog: the message
  DWORD shown;         // tick of the first poll that saw it visible
  DWORD hidden = 0;    // first poll that saw it hidden or gone again; at the latest the end of the process
};

// What the watcher saw of one run. Ticks are GetTickCount values.
struct SplashRun {
  DWORD exitCode = 0;
  DWORD started = 0;           // before the process was created
  DWORD ended = 0;
  HWND splash = nullptr;       // the splash window, found visible or hidden
  bool splashShown = false;
  RECT splashRect = {};        // while it was visible
  DWORD splashShownAt = 0;
  // Taken before the last look that did not see the splash visible yet: it
  // showed after this.
  DWORD splashNotYetShownAt = 0;
  DWORD splashHiddenAt = 0;    // first poll with the splash no longer visible
  // Taken after the look that first saw it hidden: it was hidden before this.
  DWORD splashHiddenBy = 0;
  // When it was first seen hidden, looked at afterwards: another window of
  // the process was visible.
  bool otherVisibleWhenHidden = false;
  DWORD splashGoneAt = 0;      // first poll with the splash window destroyed, the process still running
  HWND foregroundWhenGone = nullptr;
  bool released = false;       // the watcher let the application end
  bool splashHiddenBeforeRelease = false;
  bool splashGoneBeforeRelease = false;

  // Shown for at least this long: from before it showed to after it hid.
  DWORD LongestSplashSpan() const { return splashHiddenBy - splashNotYetShownAt; }
  std::vector<SeenWindow> others;  // visible windows of the process other than the splash
  std::vector<std::string> windowsAtVmCreation;

  const SeenWindow* Other(const char* className) const {
    for (const SeenWindow& window : others) {
      if (window.className == className) return &window;
    }
    return nullptr;
  }
};

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string TitleOf(HWND window) {
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  return ToUtf8(title);
}

struct ProcessWindows {
  DWORD processId;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
  auto* collected = reinterpret_cast<ProcessWindows*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == collected->processId) collected->windows.push_back(window);
  return TRUE;
}

std::vector<HWND> WindowsOf(DWORD processId) {
  ProcessWindows current{processId, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&current));
  return current.windows;
}

struct SplashCase {
  Application application;
  std::string trace;
  std::wstring launcher;
  std::string release;  // the file that main's `wait-file {release}` waits for
};

// A launcher for the test application with the two splash settings given
// and the splash window titled kTitle. "{release}" in the script stands for
// the release file.
SplashCase MakeSplashCase(const char* name, const std::string& script, const char* waitForWindow,
                          const char* seconds) {
  SplashCase c{MakeApplication(name, ""), "", L"", ""};
  c.release = c.application.directory + "\\release";
  std::string expanded = script;
  for (std::size_t at; (at = expanded.find("{release}")) != std::string::npos;) expanded.replace(at, 9, c.release);
  WriteBytes(c.application.directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.script", expanded);
  Set(c.application, config_id::kSplashTitle, kTitle);
  Set(c.application, config_id::kSplashWaitForWindow, waitForWindow);
  Set(c.application, config_id::kSplashSeconds, seconds);
  c.trace = c.application.directory + "\\trace.txt";
  c.launcher = MakeLauncher(c.application.directory, c.application.settings);
  return c;
}

struct WatchOptions {
  // The application's windows open without taking the foreground, so that
  // only the launcher can bring them forward.
  bool windowsBehind = false;
  std::function<void(const SplashRun&)> onPoll;
  // When the application may end (checked after each poll): by default once
  // the splash is gone; in any case after kReleaseAnywayMs.
  std::function<bool(const SplashRun&)> release;
};

// Runs the launcher to its end. Message boxes and dialogs are answered with
// OK once the splash is gone (or, without a splash, after 3 s), so that they
// are seen together with the splash first. onPoll runs at every poll. Once
// released, the application's windows are closed and the release file is
// written.
SplashRun Watch(const SplashCase& c, const WatchOptions& watch = {}) {
  LaunchOptions options;
  options.program = c.launcher;
  options.environment = {{L"JAVA_HOME", std::nullopt},
                         {L"VANTREL_TEST_JVM_TRACE", FromUtf8(c.trace)},
                         {L"VANTREL_TEST_JVM_TRACE_WINDOWS", L"1"}};
  if (watch.windowsBehind) options.environment.push_back({L"VANTREL_TEST_JVM_WINDOW_NOACTIVATE", L"1"});
  DeleteFileA(c.release.c_str());
  SplashRun run;
  WatchedProcess process;
  run.started = GetTickCount();
  run.splashNotYetShownAt = run.started;
  EXPECT_TRUE(process.Start(options));
  DWORD started = run.started;
  while (WaitForSingleObject(process.process(), kPollMs) == WAIT_TIMEOUT) {
    DWORD now = GetTickCount();
    if (now - started > kTimeoutMs) {
      ADD_FAILURE() << "the launcher did not end within " << kTimeoutMs << " ms";
      break;
    }
    ProcessWindows current{process.processId(), WindowsOf(process.processId())};
    for (HWND window : current.windows) {
      if (run.splash == nullptr && ClassOf(window) == "Static" && TitleOf(window) == kTitle) run.splash = window;
    }
    if (run.splash == nullptr) run.splashNotYetShownAt = now;
    if (run.splash != nullptr && run.splashGoneAt == 0) {
      bool visible = IsWindowVisible(run.splash);
      if (visible && !run.splashShown) {
        run.splashShown = true;
        run.splashShownAt = now;
        GetWindowRect(run.splash, &run.splashRect);
      }
      if (!visible && !run.splashShown) run.splashNotYetShownAt = now;
      if (!visible && run.splashShown && run.splashHiddenAt == 0) {
        run.splashHiddenAt = now;
        run.splashHiddenBy = GetTickCount();
        for (HWND window : WindowsOf(process.processId())) {
          if (window != run.splash && IsWindowVisible(window)) run.otherVisibleWhenHidden = true;
        }
        run.splashHiddenBeforeRelease = !run.released;
      }
      if (!IsWindow(run.splash)) {
        run.splashGoneAt = now;
        run.foregroundWhenGone = GetForegroundWindow();
        run.splashGoneBeforeRelease = !run.released;
      }
    }
    for (HWND window : current.windows) {
      if (window == run.splash) continue;
      bool visible = IsWindowVisible(window);
      auto seen = std::find_if(run.others.begin(), run.others.end(),
                               [&](const SeenWindow& other) { return other.handle == window; });
      if (seen == run.others.end() && visible) {
        HWND text = GetDlgItem(window, resource_id::kDetailsMessageControl);
        if (text == nullptr) text = GetDlgItem(window, kMessageBoxTextId);
        run.others.push_back({window, ClassOf(window), TitleOf(window), text ? TitleOf(text) : "", now});
        seen = run.others.end() - 1;
      }
      if (seen == run.others.end()) continue;
      if (!visible && seen->hidden == 0) seen->hidden = now;
      bool answer = run.splashGoneAt != 0 || (run.splash == nullptr && now - seen->shown > 3000) ||
                    now - seen->shown > 20000;
      if (visible && seen->className == "#32770" && answer) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
    }
    for (SeenWindow& other : run.others) {
      if (other.hidden == 0 && std::find(current.windows.begin(), current.windows.end(), other.handle) ==
                                   current.windows.end()) {
        other.hidden = now;
      }
    }
    if (watch.onPoll) watch.onPoll(run);
    if (!run.released && ((watch.release ? watch.release(run) : run.splashGoneAt != 0) ||
                          GetTickCount() - started > kReleaseAnywayMs)) {
      run.released = true;
      WriteBytes(c.release, "go on\r\n");
      for (HWND window : WindowsOf(process.processId())) {
        if (ClassOf(window) == kApplicationClass) PostMessageW(window, WM_CLOSE, 0, 0);
      }
    }
  }
  run.ended = GetTickCount();
  for (SeenWindow& other : run.others) {
    if (other.hidden == 0) other.hidden = run.ended;
  }
  run.exitCode = process.WaitForExit(5000).value_or(kTerminatedExitCode);
  run.windowsAtVmCreation = TraceLines(c.trace, "window at JNI_CreateJavaVM ");
  return run;
}

// The splash's trace line when the VM was created, as the test runtime
// writes it.
std::string SplashAtVmCreation(bool visible) {
  return std::string("window at JNI_CreateJavaVM Static \"") + kTitle + "\" " + (visible ? "visible" : "hidden");
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

RECT CentredRect(int width, int height) {
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return {x, y, x + width, y + height};
}

void ExpectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

TEST(Splash, BothSettingsOffShowNoSplash) {
  SplashCase c = MakeSplashCase("splash-off", "window 120000 Tamo window\n", "0", "0");
  WatchOptions watch;
  watch.release = [](const SplashRun& now) { return now.Other(kApplicationClass) != nullptr; };
  SplashRun run = Watch(c, watch);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.splash, nullptr);
  EXPECT_FALSE(Contains(run.windowsAtVmCreation, SplashAtVmCreation(true)));
  EXPECT_FALSE(Contains(run.windowsAtVmCreation, SplashAtVmCreation(false)));
  ASSERT_NE(run.Other(kApplicationClass), nullptr);  // the run itself went as usual
}

// A timed splash closes after its seconds whether or not the application
// shows a window meanwhile; the example's placeholder picture (one pixel)
// gives a 1 x 1 window in the middle of the screen.
TEST(Splash, TimedSplashClosesAfterItsSecondsWithOrWithoutAWindow) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"splash-timed-no-window", "wait-file {release}\n"},
      {"splash-timed-window", "window 120000 Tamo window\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    SplashCase c = MakeSplashCase(t.name, t.script, "0", "3");
    SplashRun run = Watch(c);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(Contains(run.windowsAtVmCreation, SplashAtVmCreation(true)));
    ASSERT_TRUE(run.splashShown);
    ExpectRect(run.splashRect, CentredRect(1, 1));
    // Closed and destroyed while the application still waited for the
    // watcher's release.
    ASSERT_NE(run.splashHiddenAt, 0u) << "the splash stayed until the program ended";
    EXPECT_TRUE(run.splashHiddenBeforeRelease) << "the splash stayed until the program was let end";
    ASSERT_NE(run.splashGoneAt, 0u) << "the splash window outlived its close";
    EXPECT_TRUE(run.splashGoneBeforeRelease) << "the splash window outlived its close";
    // Shown 3 s, whatever the machine's speed (a slow one only lengthens the
    // span seen); a window does not end it early.
    EXPECT_GE(run.LongestSplashSpan(), 3000u - kTickSlackMs);
  }
}

// A negative number of seconds shows the splash with no timed close: it
// stays until the program ends.
TEST(Splash, NegativeSecondsShowTheSplashUntilTheEnd) {
  SplashCase c = MakeSplashCase("splash-negative", "window 120000 Tamo window\nwait-file {release}\n", "0", "-1");
  // Let go once the splash has been seen for 4 s and the application's
  // window has shown; the process's end then takes the splash with it.
  WatchOptions watch;
  watch.release = [](const SplashRun& now) {
    return now.splashShown && GetTickCount() - now.splashShownAt > 4000 && now.Other(kApplicationClass) != nullptr;
  };
  SplashRun run = Watch(c, watch);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(Contains(run.windowsAtVmCreation, SplashAtVmCreation(true)));
  ASSERT_TRUE(run.splashShown);
  EXPECT_FALSE(run.splashHiddenBeforeRelease) << "closed while the program still ran";
  EXPECT_FALSE(run.splashGoneBeforeRelease) << "closed while the program still ran";
}

// With the wait for a window, the splash stays until the application's
// window is visible (here 3 s after main starts), closes at one of the
// next half-second polls, and brings that window (opened without taking the
// foreground) to the front. The 1-second timed close configured beside it
// plays no part.
TEST(Splash, WaitForWindowClosesOnTheApplicationWindowAndBringsItForward) {
  SplashCase c = MakeSplashCase("splash-wait", "sleep 3000\nwindow 120000 Tamo window\n", "1", "1");
  WatchOptions watch;
  watch.windowsBehind = true;
  SplashRun run = Watch(c, watch);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(Contains(run.windowsAtVmCreation, SplashAtVmCreation(true)));
  ASSERT_TRUE(run.splashShown);
  const SeenWindow* application = run.Other(kApplicationClass);
  ASSERT_NE(application, nullptr);
  EXPECT_EQ(application->title, kApplicationTitle);
  ASSERT_NE(run.splashHiddenAt, 0u) << "the splash stayed after the application's window opened";
  // Not before the window, and not only when the window closes (the watcher
  // closes it only once the splash is gone, or after kReleaseAnywayMs).
  EXPECT_TRUE(run.otherVisibleWhenHidden) << "the splash closed before the window showed";
  EXPECT_TRUE(run.splashHiddenBeforeRelease) << "the splash closed only when the window did";
  EXPECT_LT(run.splashHiddenAt, application->hidden) << "the splash closed only when the window did";
  ASSERT_NE(run.splashGoneAt, 0u);
  EXPECT_EQ(run.foregroundWhenGone, application->handle)
      << "in front: " << ClassOf(run.foregroundWhenGone) << " \"" << TitleOf(run.foregroundWhenGone) << "\"";
}

// An error while the splash waits for a window: the message box or details
// dialog counts as that window, the splash closes, and the message is in
// front. A timed splash closes on its timer with the message in front too.
TEST(Splash, ErrorMessageWhileTheSplashIsUpEndsInFront) {
  struct Case {
    const char* name;
    const char* waitForWindow;
    const char* seconds;
    bool details;  // a failing main shown in the details dialog, else a runtime that cannot be found
    const char* text;
  };
  const Case cases[] = {
      // The timed splash outlasts the start-up up to the message.
      {"splash-error-wait", "1", "0", false, kJavaVersionMissing},
      {"splash-error-timed", "0", "10", false, kJavaVersionMissing},
      {"splash-details-wait", "1", "0", true, "Error invocando m\xC3\xA9todo: main(java/lang/String[])"},
      {"splash-details-timed", "0", "10", true, "Error invocando m\xC3\xA9todo: main(java/lang/String[])"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    SplashCase c = MakeSplashCase(t.name, "throw java.lang.IllegalStateException boom\n", t.waitForWindow, t.seconds);
    if (t.details) {
      Set(c.application, config_id::kStdOutMode, "2");
      Set(c.application, config_id::kStdErrMode, "2");
    } else {
      Set(c.application, config_id::kJvmPath, c.application.directory + "\\missing\\jvm.dll");
    }
    c.launcher = MakeLauncher(c.application.directory, c.application.settings);
    SplashRun run = Watch(c);
    EXPECT_EQ(run.exitCode, kFailureExitCode);
    ASSERT_TRUE(run.splashShown);
    ASSERT_EQ(run.others.size(), 1u);
    const SeenWindow& message = run.others[0];
    EXPECT_EQ(message.className, "#32770");
    EXPECT_EQ(message.title, "Error");
    EXPECT_EQ(message.text, t.text);
    ASSERT_NE(run.splashGoneAt, 0u) << "the splash stayed with the message";
    EXPECT_TRUE(run.otherVisibleWhenHidden) << "the splash closed before the message showed";
    EXPECT_EQ(run.foregroundWhenGone, message.handle);
    EXPECT_TRUE(message.hidden == 0 || message.hidden >= run.splashGoneAt) << "the message closed before the splash";
  }
}

// Without its picture the splash window exists but is never shown; the VM
// still waits for it, and its timer still ends it (the window poll then needs
// two other visible windows, since the hidden splash is not counted).
TEST(Splash, MissingPictureLeavesTheWindowHiddenAndTheTimersStillCloseIt) {
  struct Case {
    const char* name;
    const char* waitForWindow;
    const char* seconds;
    const char* script;
  };
  const Case cases[] = {
      {"splash-missing-timed", "0", "2", "wait-file {release}\n"},
      {"splash-missing-wait", "1", "0", "window 120000 Tamo window\nwindow 120000 Tamo second window\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    SplashCase c = MakeSplashCase(t.name, t.script, t.waitForWindow, t.seconds);
    RemoveSplashBitmap(c.launcher);
    SplashRun run = Watch(c);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(Contains(run.windowsAtVmCreation, SplashAtVmCreation(false)));
    ASSERT_NE(run.splash, nullptr) << "no splash window at all";
    EXPECT_FALSE(run.splashShown);
    ASSERT_NE(run.splashGoneAt, 0u) << "the hidden splash was never closed";
    EXPECT_TRUE(run.splashGoneBeforeRelease) << "the hidden splash went only with the program";
  }
}

// What X shows: a picture of a known colour, exactly its size, in the
// middle of the screen. The screenshot is taken by ImageMagick's `import`
// on the host, which Wine starts as a Unix program.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::string pixels;  // RGB, 3 bytes a pixel, top row first
};

// Wine's own way to start a Unix program from a Windows one.
using UnixSpawnFunction = LONG(WINAPI*)(char* const* argv, int wait);

bool TakeScreenshot(const std::string& unixPath, Screenshot& shot) {
  auto spawn = reinterpret_cast<UnixSpawnFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
  if (spawn == nullptr) {
    ADD_FAILURE() << "not under Wine: no X server to photograph";
    return false;
  }
  std::string target = "ppm:" + unixPath;
  const char* argv[] = {"/usr/bin/import", "-window", "root", "-depth", "8", target.c_str(), nullptr};
  LONG status = spawn(const_cast<char* const*>(argv), 1);
  if (status != 0) {
    ADD_FAILURE() << "cannot run import on the host: status " << status;
    return false;
  }
  std::string windowsPath = "Z:" + unixPath;
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  std::string bytes = ReadBytes(windowsPath);
  DeleteFileA(windowsPath.c_str());
  // "P6", width, height, maximum value, each followed by one blank.
  std::istringstream header(bytes);
  std::string magic;
  int maximum = 0;
  header >> magic >> shot.width >> shot.height >> maximum;
  if (magic != "P6" || maximum != 255 || shot.width <= 0 || shot.height <= 0) {
    ADD_FAILURE() << "no screenshot read from " << windowsPath << " (" << bytes.size() << " bytes)";
    return false;
  }
  std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  shot.pixels = bytes.substr(start);
  return shot.pixels.size() == static_cast<std::size_t>(shot.width) * shot.height * 3;
}

// Where the pixels of `colour` lie on the screenshot, and how many there are.
struct ColourArea {
  RECT box;
  long count = 0;
};

ColourArea FindColour(const Screenshot& shot, COLORREF colour) {
  ColourArea area{{shot.width, shot.height, -1, -1}};
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(&shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 3]);
      if (p[0] != GetRValue(colour) || p[1] != GetGValue(colour) || p[2] != GetBValue(colour)) continue;
      ++area.count;
      area.box.left = std::min<LONG>(area.box.left, x);
      area.box.top = std::min<LONG>(area.box.top, y);
      area.box.right = std::max<LONG>(area.box.right, x + 1);
      area.box.bottom = std::max<LONG>(area.box.bottom, y + 1);
    }
  }
  return area;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The splash waits for a window that never comes, so it stays while the
// watcher photographs the screen until the picture is there whole (the
// window paints a moment after it shows), or the watcher gives up.
TEST(Splash, ScreenshotShowsThePictureCentredAtItsSize) {
  constexpr int kWidth = 200;
  constexpr int kHeight = 120;
  constexpr COLORREF kColour = RGB(0x12, 0x9A, 0x5C);
  SplashCase c = MakeSplashCase("splash-screenshot", "wait-file {release}\n", "1", "0");
  std::string bitmap = SolidBitmap(kWidth, kHeight, kColour);
  SetSplashBitmap(c.launcher, bitmap);
  const RECT expected = CentredRect(kWidth, kHeight);

  Screenshot shot;
  int taken = 0;
  bool whole = false;
  std::string unixPath = "/tmp/vt-splash-" + std::to_string(GetCurrentProcessId()) + ".ppm";
  WatchOptions watch;
  watch.onPoll = [&](const SplashRun& now) {
    if (whole || !now.splashShown || now.splashHiddenAt != 0) return;
    ++taken;
    shot = Screenshot();
    if (!TakeScreenshot(unixPath, shot)) return;
    ColourArea area = FindColour(shot, kColour);
    whole = SameRect(area.box, expected) && area.count == static_cast<long>(kWidth) * kHeight;
  };
  watch.release = [&](const SplashRun&) { return whole; };
  SplashRun run = Watch(c, watch);
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_TRUE(run.splashShown);
  ExpectRect(run.splashRect, expected);
  ASSERT_GT(taken, 0);
  EXPECT_FALSE(run.splashHiddenBeforeRelease) << "the splash closed with no window to wait for";
  ASSERT_FALSE(shot.pixels.empty());
  EXPECT_EQ(shot.width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(shot.height, GetSystemMetrics(SM_CYSCREEN));
  // The last picture taken: the whole one, or what the screen showed when
  // the watcher gave up.
  ColourArea area = FindColour(shot, kColour);
  ExpectRect(area.box, expected);
  EXPECT_EQ(area.count, static_cast<long>(kWidth) * kHeight) << "the picture is not whole on the screen";
}

}  // namespace
