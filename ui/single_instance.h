#pragma once

// One running copy of an application: a named mutex, named after the main
// class, held by the first instance for its whole run.

// False when another instance holds the mutex: with activateOnSecondStart
// and that instance's window found, after bringing the window to the front;
// otherwise after showing the already-running message. Otherwise takes the
// mutex (a failure to make it, or an instance that wins the race in between,
// leaves this one running) and, with activateOnSecondStart, tells later
// starts which process holds it.
[[nodiscard]] bool TakeSingleInstanceMutex();

// Lets the mutex go before the process ends, so that a new instance can
// start while this one finishes. Safe to call more than once.
void ReleaseSingleInstanceMutex();
