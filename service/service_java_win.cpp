// The Java side of the service: the worker that starts the VM and runs the
// main class, and the stop action that a stop control starts.

#include <string>

#include "base/command_line.h"
#include "config/configuration.h"
#include "runtime/java_vm.h"
#include "service/service_run.h"
#include "ui/messages.h"

ServiceRun serviceRun;

namespace {

constexpr DWORD kVmPollMs = 50;
constexpr DWORD kStopReportPollMs = 100;

// Where the worker is with the VM. A stop action needs the VM, so a stop
// control that comes while the VM is being created waits for it. Once
// DestroyJavaVM has returned the VM is gone: a stop control then only
// reports, and the runtime is unloaded only when no stop action is still
// inside it (vmUsers).
enum VmProgress : int { kVmStarting, kVmReady, kVmFailed, kVmGone };
std::atomic<int> vmProgress = kVmStarting;
std::atomic<int> vmUsers = 0;

// Counts the caller as a user of the VM; false, counting nothing, when the VM
// is not (or no longer) there. Each true is ended by EndVmUse.
bool BeginVmUse() {
  ++vmUsers;
  // Read after counting: the worker marks the VM gone before it reads the
  // count, so either it sees this user or this user sees the VM gone.
  if (vmProgress == kVmReady) return true;
  --vmUsers;
  return false;
}

void EndVmUse() { --vmUsers; }

// Between DestroyJavaVM and the unloading of the runtime. While DestroyJavaVM
// waits for the application's threads a stop action still runs (and ends
// them); after that none may start.
void MarkVmGone() {
  vmProgress = kVmGone;
  while (vmUsers != 0) Sleep(kVmPollMs);
}

// Splits an argument text for main (no reserved slot) and runs the main
// class with it.
bool RunMainClassWith(const std::string& arguments, bool attach) {
  int count = 0;
  char** vector = nullptr;
  SplitCommandLine(arguments.c_str(), &count, &vector, false);
  // Like every argument vector of the launcher, it lives until the process
  // ends.
  return RunMainClass(count, vector, attach);
}

}  // namespace

DWORD WINAPI ServiceWorkerThread(void*) noexcept {
  serviceRun.javaRunning = true;
  serviceRun.javaRunning = StartJavaVM();
  vmProgress = serviceRun.javaRunning ? kVmReady : kVmFailed;
  if (!serviceRun.javaRunning) {
    SignalServiceStop();
    return 0;
  }
  serviceRun.javaRunning = RunMainClassWith(launcherConfig.serviceStartArguments, false);
  if (!serviceRun.javaRunning) {
    // The reason has been reported. The service stops as a failed start, and
    // the process ends right after that report, the VM with it. (Ending the
    // process from here with exit() left it hanging under Wine, reported as
    // running, for minutes.)
    SignalServiceStop();
    return 0;
  }
  StopJavaVM(MarkVmGone);
  SignalServiceStop();
  return 0;
}

DWORD WINAPI ServiceStopThread(void*) noexcept {
  while (vmProgress == kVmStarting) Sleep(kVmPollMs);
  // Without a VM the worker has reported the failed start already, or is
  // about to report the stop.
  if (!BeginVmUse()) return 0;
  if (launcherConfig.serviceStopBySystemExit) {
    // A successful request ends the process inside, through ExitHook.
    serviceRun.javaRunning = RequestSystemExit();
  } else {
    serviceRun.javaRunning = RunMainClassWith(launcherConfig.serviceStopArguments, true);
  }
  EndVmUse();
  return 0;
}

void WaitForStopReport() {
  if (!serviceRun.javaRunning) return;
  SignalServiceStop();
  while (!serviceRun.stopReported) Sleep(kStopReportPollMs);
}
