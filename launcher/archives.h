#pragma once

// Writes the embedded archives to their directory (or finds them up to date)
// and adds their paths to launcherConfig.classPath.
void ExtractArchives();

// Starts a detached copy of the launcher that deletes the extracted archives
// once this process has ended.
void StartCleanupChild();

// Clean-up mode: waits for the launcher with this process id to end, then
// deletes the archives it extracted and their directory.
void RemoveExtractedFiles(unsigned long processId);
