#include "runtime/restart.h"

#include <atomic>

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
  if (launcherConfig.restartExitCodes.empty()) return;
  // A list the launcher cannot read restarts nothing.
  struct Search {
    std::uint32_t code;
    bool found;
  } search = {exitCode, false};
  auto match = [](std::uint32_t code, void* context) {
    auto* wanted = static_cast<Search*>(context);
    wanted->found |= code == wanted->code;
  };
  if (!VisitExitCodes(launcherConfig.restartExitCodes, match, &search)) return;
  // A value too long for the buffer is none the launcher wrote: no history.
  char history[128] = "";
  if (GetEnvironmentVariableA(kRestartHistoryVariable, history, sizeof history) >= sizeof history) *history = '\0';
  // Seconds since the system started: shared by every process and not moved
  // by a change of the date. GetTickCount64 is missing before Vista; when
  // this count wraps (every 49.7 days) the history lies in the future and
  // counts as none.
  RestartDecision decision = DecideRestart(search.found, exitCode, history, GetTickCount() / 1000);
  if (LogIsOn()) {
    TextBuffer say = {};
    AppendRestartExplanation(&say, decision);
    Log("restart: ", say.data);
    FreeTextBuffer(&say);
  }
  char path[kPathBufferSize];
  if (!decision.restart || !TryReadLauncherPath(path)) return;

  ReleaseSingleInstanceMutex();
  ReleaseExtractedArchives();
  SetEnvironmentVariableA(kRestartHistoryVariable, decision.history);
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
