#pragma once

// The switch of the clean-up copy: "launcher -vtremovetemporaryjarfiles PID",
// with ":HANDLE" after the id when the launcher started the copy.
inline constexpr char kCleanupSwitch[] = "-vtremovetemporaryjarfiles";

// Writes the embedded archives to their directory (or finds them up to date)
// and adds their paths to launcherConfig.classPath. A damaged resource, or a
// path longer than the system takes, is reported and refused before anything
// is written. A different file of an archive's name that cannot be replaced
// (another application's, held open) is left as it is, and the archive goes
// to a subdirectory named by its contents instead; any other failure is
// reported and leaves classPath as it was. The archives stay open, without
// delete sharing, until ReleaseExtractedArchives or the process's end, so
// that no clean-up deletes them while this process runs from them.
void ExtractArchives();

// Lets the archives this process extracted go (the process's end does too).
void ReleaseExtractedArchives();

// Starts the clean-up copy when this process extracted archives and the
// configuration deletes them on exit; for every way the process ends.
void ScheduleArchiveRemoval();

// How many archives this process extracted (or found up to date).
int ExtractedArchiveCount();

// Starts a detached copy of the launcher that deletes the extracted archives
// once this process has ended; only the first call of a process does. The
// copy inherits no handle but the one it waits on.
void StartCleanupChild();

// Clean-up mode, for the argument after the switch ("ID" or "ID:HANDLE"):
// waits (at most 30 s) for that launcher to end, then deletes the archives
// it extracted (those still this launcher's, and not held open by a running
// copy) and their directories. Modes 0 and 1 are resolved against the
// executable's directory, whatever the current directory was.
void RemoveExtractedFiles(const char* launcher);
