#include "ui/splash.h"

#include "ui/messages.h"

// The splash screen is not part of this build yet: a configured splash is
// reported, and the start-up does not wait for a window that will not come.
bool StartSplash() {
  ShowError("This build of the launcher cannot show a splash screen yet.");
  return false;
}
