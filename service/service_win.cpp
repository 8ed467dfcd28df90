#include "service/service.h"

#include <cstring>

#include "launcher/records.h"
#include "ui/messages.h"

// Installing, removing and running the service are not part of this build
// yet. The switches are recognised as they will be, and each says that it
// cannot do its work.
bool HandleServiceCommand(int count, char** vector) {
  if (count != 2) return false;
  const char* argument = vector[1];
  const LauncherConfig& config = launcherConfig;
  if (config.installSwitch != argument && config.uninstallSwitch != argument && config.serviceRunSwitch != argument) {
    return false;
  }
  ShowError("Service %s: this build of the launcher cannot install, remove or run services yet.",
            config.serviceName.c_str());
  return true;
}
