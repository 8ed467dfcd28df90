/*
 * Empty gate hooks for the launcher itself; each returns at once without holding anything.
 */
#include "archives/extraction_gates.h"

void OnArchiveWriteStarted() {}

void OnExtractionLockBusy() {}
