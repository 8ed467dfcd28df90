#pragma once

// One running copy of an application: a named mutex, named after the main
// class, held by the first instance for its whole run.

// False, after showing the already-running message, when another instance
// holds the mutex; otherwise takes it (a failure to make it, or an instance
// that wins the race in between, leaves this one running).
bool TakeSingleInstanceMutex();

// Lets the mutex go before the process ends, so that a new instance can
// start while this one finishes. Safe to call more than once.
void ReleaseSingleInstanceMutex();
