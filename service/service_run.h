#pragma once

// What the service's own files share: the control side (ServiceMain and the
// control handler, service_control_win.cpp), the Java side (the worker and
// the stopper, service_java_win.cpp) and installation
// (service_install_win.cpp). Nothing outside service/ includes it.

#include "base/windows_api.h"

#include <atomic>

// The longest a stop may take: the hint the service gives with its stop
// pending report (its watchdog ends the Java side 30 s after the stop
// control), and how long an uninstall waits for a running service to stop.
inline constexpr DWORD kStopWaitHintMs = 40000;

// One run of the service.
//
// Threads: ServiceMain makes stopEvent before the control handler exists;
// the worker and stopper write javaRunning; ServiceMain writes stopReported
// last. Any of them, the watchdog and the VM's exit hook may signal the stop.
struct ServiceRun {
  // The Java side is up: set before the VM is created, then the result of
  // each start or stop action.
  std::atomic<bool> javaRunning{false};
  // Set once the service has reported its stop; the VM's hooks wait for it.
  std::atomic<bool> stopReported{false};
  // Auto-reset; ends ServiceMain's wait. Never closed: it is signalled from
  // several threads, also after the wait.
  HANDLE stopEvent = nullptr;
};
extern ServiceRun serviceRun;

// Ends ServiceMain's wait; the service then reports its stop.
inline void SignalServiceStop() { SetEvent(serviceRun.stopEvent); }

// The worker: starts the VM and runs main with the start arguments, then
// waits for the VM's end and signals the stop.
DWORD WINAPI ServiceWorkerThread(void*) noexcept;

// The configured stop action, on a thread of each stop control. It never
// signals the stop itself: the Java side's end, the VM's exit hook or the
// watchdog does.
DWORD WINAPI ServiceStopThread(void*) noexcept;

// The VM's exit hook, before the process ends: a service whose Java side
// runs reports its stop first.
void WaitForStopReport();

// Shows the system's text for the last error; that error, never 0, is the
// command's exit code.
[[nodiscard]] DWORD ReportFailure();
