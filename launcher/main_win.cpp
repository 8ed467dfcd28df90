// The launcher's entry point: one pass from the command line to the exit code.

#include "base/windows_api.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "archives/archives.h"
#include "base/command_line.h"
#include "base/log.h"
#include "base/process.h"
#include "base/wide_text.h"
#include "config/config_values.h"
#include "config/configuration.h"
#include "config/resource_ids.h"
#include "runtime/java_vm.h"
#include "runtime/start_directory.h"
#include "runtime/restart.h"
#include "service/service.h"
#include "ui/messages.h"
#include "ui/single_instance.h"
#include "ui/splash.h"

namespace {

constexpr DWORD kSplashPollMs = 100;
constexpr DWORD kSplashWaitLimitMs = 10000;

// Installing or removing the service extracts nothing, whether or not a
// service is configured.
bool IsInstallOrUninstall(int argc, char** argv) {
  return argc > 1 && (launcherConfig.installSwitch == argv[1] || launcherConfig.uninstallSwitch == argv[1]);
}

// The troubleshooting log, when VANTREL_LOG or else the INI file's LogFile
// names one, opened once the configuration is read.
void StartLog() {
  const LauncherConfig& config = launcherConfig;
  wchar_t variable[kPathBufferSize];
  DWORD length = GetEnvironmentVariableW(L"VANTREL_LOG", variable, kPathBufferSize);
  bool opened = length != 0 ? length < kPathBufferSize && TryOpenLog(variable)
                            : !config.logFile.empty() && TryOpenLog(WideText(config.logFile).c_str());
  if (!opened) return;
  LogFormat("Vantrel " VANTREL_VERSION ", %u-bit, code page %u", static_cast<unsigned>(sizeof(void*) * 8), GetACP());
  char path[kPathBufferSize];
  if (TryReadLauncherPath(path)) Log("launcher: ", path);
  if (config.iniFileName.empty()) {
    Log("settings: string table");
  } else {
    Log(config.iniFileRead ? "settings: string table, then the INI file " : "settings: string table; no INI file ",
        config.iniFileName.c_str());
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  messageTarget.instance = instance;
  messageTarget.mode = IsConsoleSubsystem() ? MessageMode::kConsole : MessageMode::kWindows;

  // The application's windows may take the foreground from the launcher.
  AllowForegroundFor(GetCurrentProcessId());

  // The vector lives for the whole run: the Java side points into it. Its
  // rule is read ahead of the configuration, which comes after the clean-up's
  // switch; a launcher without the entry keeps the classic rule.
  int argc = 0;
  char** argv = nullptr;
  auto split = ParseNumber(LoadConfigString(nullptr, config_id::kArgumentRules)) == 1 ? SplitWindowsArguments
                                                                                       : SplitCommandLine;
  split(SkipProgramName(GetCommandLineA()), &argc, &argv, true);

  if (argc == 3 && std::strcmp(argv[1], kCleanupSwitch) == 0) {
    RemoveExtractedFiles(argv[2]);
    return 0;
  }
  PrepareServiceRun(argc, argv);

  if (!SaveStartDirectory()) return 0;
  // On failure the launcher goes on in the start directory.
  std::string failed;
  if (!TryEnterExecutableDirectory(&failed)) ReportFileAccessFailure(nullptr, failed.c_str());
  LoadConfiguration();
  StartLog();
  // Before any window: the taskbar takes the identifier a window is made with.
  if (!launcherConfig.appUserModelId.empty()) SetAppUserModelId(launcherConfig.appUserModelId);
  if (!IsInstallOrUninstall(argc, argv)) ExtractArchives();

  if (!launcherConfig.serviceName.empty()) {
    DWORD exitCode = 0;
    if (HandleServiceCommand(argc, argv, &exitCode)) return static_cast<int>(exitCode);
    if (launcherConfig.serviceOnly) {
      ShowInfo(launcherConfig.msgServiceOnly.c_str());
      return 0;
    }
  }

  if (!launcherConfig.allowMultipleInstances) {
    bool first = TakeSingleInstanceMutex(argc - 1, argv + 1, StartDirectory().c_str());
    Log(first ? "single instance: this is the first" : "single instance: another is running; exit code 0");
    if (!first) return 0;
  }

  if (launcherConfig.splashWaitForWindow || launcherConfig.splashSeconds != 0) {
    // The VM starts only once the splash window exists. The wait is bounded:
    // a splash that cannot be made, or that never comes, delays nothing more.
    if (TryStartSplash()) {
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
  ScheduleArchiveRemoval();
  // A launch that failed has been reported: its code asks for no restart.
  if (!started) {
    Log("the Java VM did not start; exit code -1");
    return -1;  // the system releases the mutex
  }
  ReleaseSingleInstanceMutex();
  Log(mainReturned ? "main returned; exit code 0" : "main did not run to its end; exit code -1");
  RestartIfAsked(mainReturned ? 0 : 0xFFFFFFFF);
  if (!mainReturned) std::exit(-1);
  return 0;
}
