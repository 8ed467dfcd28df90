// Drives the launcher's message routines from the command line, so that
// tests can watch what they show:
//   message_probe details MESSAGE DETAILS   the details dialog; exits 0 when
//                                           the dialog left no handle behind
//   message_probe details-two MESSAGE DETAILS MESSAGE2 DETAILS2
//                                           the same, and once it is open a
//                                           second one on another thread;
//                                           exits 0 when both left no handle
//   message_probe event-error TEXT          an error in event-log mode before
//   message_probe event-info TEXT           any event source was registered;
//                                           exits 0 when one was registered
//   message_probe event-late TEXT           an error after a service's event
//                                           source was registered and
//                                           released; exits 0 when it left
//                                           no source registered behind

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/configuration.h"
#include "ui/messages.h"

namespace {

// The second dialog's texts live on its own thread's stack, as a caller's
// do; the thread ends as soon as its dialog is closed.
DWORD WINAPI SecondDialogThread(void*) {
  while (detailsDialog == nullptr) Sleep(20);
  std::string message = __argv[4];
  std::string details = __argv[5];
  ShowErrorWithDetails(details.c_str(), "%s", message.c_str());
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  messageTarget.instance = instance;
  messageTarget.mode = MessageMode::kWindows;
  if (__argc == 4 && std::strcmp(__argv[1], "details") == 0) {
    ShowErrorWithDetails(__argv[3], "%s", __argv[2]);
    return detailsDialog == nullptr ? 0 : 1;
  }
  if (__argc == 6 && std::strcmp(__argv[1], "details-two") == 0) {
    HANDLE second = CreateThread(nullptr, 0, SecondDialogThread, nullptr, 0, nullptr);
    if (second == nullptr) return 3;
    ShowErrorWithDetails(__argv[3], "%s", __argv[2]);
    WaitForSingleObject(second, INFINITE);
    CloseHandle(second);
    return detailsDialog == nullptr ? 0 : 1;
  }
  if (__argc == 3 && std::strcmp(__argv[1], "event-late") == 0) {
    messageTarget.mode = MessageMode::kEventLog;
    if (!TryRegisterServiceEventSource("Vantrel")) return 3;
    DeregisterServiceEventSource();
    ShowError("%s", __argv[2]);
    return CurrentEventSource() == nullptr ? 0 : 1;
  }
  if (__argc == 3 && std::strncmp(__argv[1], "event-", 6) == 0) {
    messageTarget.mode = MessageMode::kEventLog;
    if (std::strcmp(__argv[1], "event-error") == 0) {
      ShowError("%s", __argv[2]);
    } else {
      ShowInfo("%s", __argv[2]);
    }
    return CurrentEventSource() != nullptr ? 0 : 1;
  }
  return 2;
}
