// Drives the launcher's message routines from the command line, so that
// tests can watch what they show:
//   message_probe details MESSAGE DETAILS   the details dialog; exits 0 when
//                                           the dialog left no handle behind
//   message_probe event-error TEXT          an error in event-log mode before
//   message_probe event-info TEXT           any event source was registered;
//                                           exits 0 when one was registered

#include <cstdlib>
#include <cstring>

#include "launcher/records.h"
#include "ui/messages.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  launcherConfig.instance = instance;
  launcherConfig.messageMode = kWindows;
  if (__argc == 4 && std::strcmp(__argv[1], "details") == 0) {
    ShowErrorWithDetails(__argv[3], "%s", __argv[2]);
    return launcherState.detailsDialog == nullptr ? 0 : 1;
  }
  if (__argc == 3 && std::strncmp(__argv[1], "event-", 6) == 0) {
    launcherConfig.messageMode = kEventLog;
    if (std::strcmp(__argv[1], "event-error") == 0) {
      ShowError("%s", __argv[2]);
    } else {
      ShowInfo("%s", __argv[2]);
    }
    return launcherState.eventSource != nullptr ? 0 : 1;
  }
  return 2;
}
