#pragma once

// The switch of the clean-up copy: "launcher -vtremovetemporaryjarfiles PID".
inline constexpr char kCleanupSwitch[] = "-vtremovetemporaryjarfiles";

// Writes the embedded archives to their directory (or finds them up to date)
// and adds their paths to launcherConfig.classPath. A damaged resource, or a
// path longer than the system takes, is reported and refused before anything
// is written; a file that another process holds open is left as it is.
void ExtractArchives();

// Starts the clean-up copy when this process extracted archives and the
// configuration deletes them on exit; for every way the process ends.
void ScheduleArchiveRemoval();

// How many archives this process extracted (or found up to date).
int ExtractedArchiveCount();

// Starts a detached copy of the launcher that deletes the extracted archives
// once this process has ended; only the first call of a process does.
void StartCleanupChild();

// Clean-up mode: waits (at most 30 s) for the launcher with this process id
// to end, then deletes the archives it extracted and their directory. Modes
// 0 and 1 are resolved against the executable's directory, whatever the
// current directory was.
void RemoveExtractedFiles(unsigned long processId);
