#pragma once

#include "base/windows_api.h"

// After the install or uninstall switch, as the only other argument: the
// command shows nothing, not even on failure; its exit code tells.
inline constexpr char kQuietSwitch[] = "-quiet";

// Called before anything can report: true when the command line is the
// service's run switch, the way the control manager starts the launcher.
// Every message of such a process then goes to the event log under the
// service's name (runningAsService is set), from the first one on: before
// the process connects to the control manager a message box would block it
// unseen, and the control manager would wait for it in vain. The quiet form
// of the install and uninstall switches silences every message
// (messageTarget.quiet) from the first one on, and gives false.
bool PrepareServiceRun(int count, char** vector);

// Handles the install, uninstall and service-run switches, and the quiet
// forms of the first two. count and vector are the launcher's split command
// line, element 0 the reserved slot. True when a switch was recognised and
// handled, whatever the outcome; *exitCode is then the process's exit code:
// 0, or for an install or uninstall that failed the system's error code of
// the failure (ERROR_SERVICE_EXISTS when installing a service that exists),
// never 0.
[[nodiscard]] bool HandleServiceCommand(int count, char** vector, DWORD* exitCode);

enum class ServiceQuery {
  kInstalled,
  kNotInstalled,
  kNoAnswer,  // the control manager gives none; the reason is the last error
};

// Whether the service exists.
[[nodiscard]] ServiceQuery TryQueryServiceInstalled(const char* name);

// Creates the service (command line: the launcher's quoted path and the run
// switch), gives it its description when there is one (through the control
// manager) and registers its event-log source. 0 on success; otherwise the system's error code, never 0,
// after showing its text. A registry failure after the service was created
// leaves it installed.
[[nodiscard]] DWORD InstallService(const char* name, const char* description);

// Stops the service when it runs (waiting for it as long as its stop may
// take; *stopped then tells), then deletes it. 0, or the system's error code
// (never 0) after showing its text: a service that could not be stopped,
// ERROR_SERVICE_REQUEST_TIMEOUT among others, is not deleted.
[[nodiscard]] DWORD UninstallService(const char* name, bool* stopped);

// Runs the launcher as the configured service: connects to the control
// manager and, once the service has stopped, ends the process with exit code
// 0. Returns (false) only when the process was not started by the control
// manager, after reporting that to the event log.
[[nodiscard]] bool RunAsService();
