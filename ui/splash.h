#pragma once

#include "base/windows_api.h"

// The splash picture (bitmap 8000) shown on a thread of its own while the VM
// starts. It closes after splashSeconds, or with splashWaitForWindow at the
// first half-second poll that sees another visible window of the process,
// and then brings that window (and an open details dialog) to the front.

// Starts the splash thread, which publishes the splash window as soon as it
// exists. False when the thread
// cannot start, so that the start-up does not wait for a window.
[[nodiscard]] bool TryStartSplash();

// True while the splash thread has neither created its window nor given up
// on it: the start-up waits only while this holds.
bool SplashWindowPending();

// Number of visible top-level windows of the process; the last one met that
// is neither the splash nor the details dialog is the one the splash brings
// to the front when it closes. Splash thread only.
int CountProcessWindows(DWORD processId);
