#pragma once

// One running copy of an application: a named mutex, named after the instance
// id or else the main class, held by the first instance for its whole run.

#include <string>

// False when another instance holds the mutex, after handing it this start
// as onSecondStart asks: 1 brings its window to the front, 2 first forwards
// the arguments (count, vector) and the start directory to it and then does
// the same. When that cannot be done (no such instance, no window to bring
// forward, no answer to a forward) or onSecondStart asks for neither, after
// showing the already-running message. Otherwise takes the mutex (a failure
// to make it, or an instance that wins the race in between, leaves this one
// running) and, with onSecondStart 1 or 2, tells later starts which process
// holds it.
[[nodiscard]] bool TakeSingleInstanceMutex(int count, char** vector, const char* startDirectory);

// The window class and name of the running instance's receiver of forwarded
// starts (runtime/forwarding.h): a message-only window named after the
// mutex.
inline constexpr char kForwardWindowClass[] = "VantrelForward";
std::string ForwardWindowName();

// Lets the mutex go before the process ends, so that a new instance can
// start while this one finishes. Safe to call more than once.
void ReleaseSingleInstanceMutex();
