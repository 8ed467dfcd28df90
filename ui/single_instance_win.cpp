#include "ui/single_instance.h"

#include <atomic>

#include "base/unique_handle.h"
#include "config/configuration.h"
#include "ui/messages.h"

namespace {

// Taken by the main thread; released by it or by the VM thread that ends the
// process, whichever comes first.
std::atomic<HANDLE> instanceMutex = nullptr;

}  // namespace

bool TakeSingleInstanceMutex() {
  const char* name = launcherConfig.mainClass.c_str();
  if (UniqueHandle existing{OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name)}) {
    ShowError(launcherConfig.msgAlreadyRunning.c_str());
    return false;
  }
  instanceMutex = CreateMutexA(nullptr, TRUE, name);
  return true;
}

void ReleaseSingleInstanceMutex() { UniqueHandle released(instanceMutex.exchange(nullptr)); }
