// The launcher's entry point: one pass from the command line to the exit code.

#include "launcher/windows_api.h"

#include <cstdlib>
#include <cstring>

#include "launcher/archives.h"
#include "launcher/command_line.h"
#include "launcher/configuration.h"
#include "launcher/records.h"
#include "launcher/startup.h"
#include "runtime/java_vm.h"
#include "service/service.h"
#include "ui/messages.h"
#include "ui/splash.h"

namespace {

constexpr char kCleanupSwitch[] = "-vtremovetemporaryjarfiles";
constexpr DWORD kSplashPollMs = 100;
constexpr DWORD kSplashWaitLimitMs = 10000;

void AllowForegroundWindowChanges() {
  HMODULE user32 = LoadLibraryA("USER32.DLL");  // never freed: the function stays in use
  if (user32 == nullptr) return;
  launcherConfig.allowSetForegroundWindow = reinterpret_cast<AllowSetForegroundWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "AllowSetForegroundWindow")));
  if (launcherConfig.allowSetForegroundWindow != nullptr) {
    launcherConfig.allowSetForegroundWindow(GetCurrentProcessId());
  }
}

// False when another instance holds the mutex named after the main class.
bool TakeSingleInstanceMutex() {
  const char* name = launcherConfig.mainClass.c_str();
  HANDLE existing = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name);
  if (existing != nullptr) {
    CloseHandle(existing);
    ShowError(launcherConfig.msgAlreadyRunning.c_str());
    return false;
  }
  // Not examined: a failure, or an instance that won the race in between,
  // leaves this one running.
  launcherState.instanceMutex = CreateMutexA(nullptr, TRUE, name);
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  launcherConfig.instance = instance;
  launcherConfig.messageMode = IsConsoleSubsystem() ? kConsole : kWindows;

  AllowForegroundWindowChanges();

  // The vector lives for the whole run: firstArgument and the Java side point
  // into it.
  int argc = 0;
  char** argv = nullptr;
  SplitCommandLine(commandLine, &argc, &argv, true);

  if (argc == 3 && std::strcmp(argv[1], kCleanupSwitch) == 0) {
    RemoveExtractedFiles(static_cast<unsigned long>(std::atoi(argv[2])));
    return 0;
  }
  if (argc > 1) launcherState.firstArgument = argv[1];
  PrepareServiceRun(argc, argv);

  if (!SaveStartDirectory()) return 0;
  // On failure the launcher goes on in the start directory.
  EnterExecutableDirectory(nullptr);
  LoadConfiguration();

  if (!launcherConfig.serviceName.empty()) {
    DWORD exitCode = 0;
    if (HandleServiceCommand(argc, argv, &exitCode)) return static_cast<int>(exitCode);
    if (launcherState.serviceOnly) {
      ShowInfo(launcherConfig.msgServiceOnly.c_str());
      return 0;
    }
  }

  if (!launcherState.allowMultipleInstances && !TakeSingleInstanceMutex()) return 0;

  if (launcherState.splashWaitForWindow || launcherConfig.splashSeconds != 0) {
    // The VM starts only once the splash window exists. The wait is bounded:
    // a splash that cannot be made, or that never comes, delays nothing more.
    if (StartSplash()) {
      DWORD waited = 0;
      do {
        Sleep(kSplashPollMs);
        waited += kSplashPollMs;
      } while (SplashWindowPending() && waited < kSplashWaitLimitMs);
    }
  }

  bool started = StartJavaVM();
  bool mainReturned = started && RunMainClass(argc - 1, argv + 1, false);
  // Waits for the application's other threads: a windowed application whose
  // main only opened its window ends here, once that window is gone.
  if (mainReturned) StopJavaVM();
  // However the run ended, main returned or thrown or the VM never started
  // (System.exit ends the process in the exit hook, which starts the
  // clean-up itself), the archives go once the process has ended.
  if (launcherState.extractedCount >= 1 && launcherState.deleteExtractedOnExit) StartCleanupChild();
  if (!started) return -1;  // the system releases the mutex
  if (launcherState.instanceMutex != nullptr) CloseHandle(launcherState.instanceMutex);
  if (!mainReturned) std::exit(-1);
  return 0;
}
