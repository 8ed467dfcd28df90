#include "runtime/restart.h"

#include <atomic>
#include <vector>

#include "archives/archives.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unique_handle.h"
#include "config/configuration.h"
#include "runtime/restart_rules.h"
#include "runtime/start_directory.h"
#include "ui/messages.h"
#include "ui/single_instance.h"

void RestartIfAsked(std::uint32_t exitCode) {
  // The exit hook may run on a VM thread while the main thread ends.
  static std::atomic<bool> decided{false};
  if (messageTarget.runningAsService || decided.exchange(true)) return;
  std::vector<std::uint32_t> codes;
  if (!ParseExitCodeList(launcherConfig.restartExitCodes, &codes) || codes.empty()) return;
  // A value too long for the buffer is none the launcher wrote: no history.
  char history[128] = "";
  if (GetEnvironmentVariableA(kRestartHistoryVariable, history, sizeof history) >= sizeof history) *history = '\0';
  // Seconds since the system started: shared by every process and not moved
  // by a change of the date. GetTickCount64 is missing before Vista; when
  // this count wraps (every 49.7 days) the history lies in the future and
  // counts as none.
  RestartDecision decision = DecideRestart(codes, exitCode, history, GetTickCount() / 1000);
  if (LogIsOn()) Log("restart: ", ExplainRestart(decision).c_str());
  char path[kPathBufferSize];
  if (!decision.restart || !TryReadLauncherPath(path)) return;

  ReleaseSingleInstanceMutex();
  ReleaseExtractedArchives();
  SetEnvironmentVariableA(kRestartHistoryVariable, decision.history.c_str());
  const std::string& directory = StartDirectory();
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  // No handle is inherited: the copy holds nothing of this process's. The
  // ANSI function converts the command line and leaves the original alone.
  if (CreateProcessA(path, GetCommandLineA(), nullptr, nullptr, FALSE, 0, nullptr,
                     directory.empty() ? nullptr : directory.c_str(), &startup, &child)) {
    UniqueHandle thread(child.hThread);
    UniqueHandle process(child.hProcess);
  }
}
