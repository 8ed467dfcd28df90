#pragma once

// Two points of the extraction at which a test launcher holds a start or
// says that it waits, so that a test can make two starts overlap for
// certain. The launcher's own do nothing (extraction_gates_win.cpp); a test
// launcher links others in their place.

// The archive's partial file is open for writing, nothing written yet.
void OnArchiveWriteStarted();

// Another process holds the extraction lock: this start waits for it.
void OnExtractionLockBusy();
