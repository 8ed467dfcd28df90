#pragma once

#include "launcher/windows_api.h"

// Handles the install, uninstall and service-run switches. count and vector
// are the launcher's split command line, element 0 the reserved slot. True
// when a switch was recognised and handled, whatever the outcome.
bool HandleServiceCommand(int count, char** vector);

// 1 when the service exists, 0 when it does not, -1 when the control manager
// gives no answer. Shows nothing.
int QueryServiceInstalled(const char* name);

// Creates the service (command line: the launcher's quoted path and the run
// switch), registers its event-log source and writes its description when
// there is one. 0 on success; -1 after showing the system's error text. A
// registry failure after the service was created leaves it installed.
int InstallService(const char* name, const char* description);

// Deletes the service without stopping it. 0, or -1 after showing the
// system's error text.
int UninstallService(const char* name);

// Registry writes under root. The registry's error code becomes the thread's
// last error on failure. CreateRegistryKey: 0 when the key exists afterwards,
// -1 otherwise. The writers: 0, -1 when the key cannot be opened, 1 when the
// value cannot be written.
int CreateRegistryKey(HKEY root, const char* path);
int WriteRegistryExpandString(HKEY root, const char* path, const char* name, const char* text);
int WriteRegistryDword(HKEY root, const char* path, const char* name, DWORD value);

// Runs the launcher as the configured service: connects to the control
// manager and, once the service has stopped, ends the process with exit code
// 0. Returns (false) only when the process was not started by the control
// manager, after reporting that to the event log.
bool RunAsService();
