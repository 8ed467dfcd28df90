#pragma once

// Starts the splash thread, which stores the splash window in
// launcherState.splashWindow as soon as it exists. False when no splash
// window will come, so that the start-up does not wait for one.
bool StartSplash();
