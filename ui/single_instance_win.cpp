#include "ui/single_instance.h"

#include <atomic>
#include <string>

#include "base/process.h"
#include "base/unique_handle.h"
#include "base/allocation.h"
#include "config/configuration.h"
#include "ui/forward_payload.h"
#include "ui/messages.h"

namespace {

// Taken by the main thread; released by it or by the VM thread that ends the
// process, whichever comes first.
std::atomic<HANDLE> instanceMutex = nullptr;

// The mutex's name: the instance id, else the main class.
const std::string& InstanceName() {
  return launcherConfig.instanceId.empty() ? launcherConfig.mainClass : launcherConfig.instanceId;
}

// The file mapping in which the instance holding the mutex keeps its process
// id (the first four bytes), named after the mutex. A colon cannot occur in
// a class name or an instance id, so no application's mutex has this name.
std::string OwnerMappingName() { return InstanceName() + ":process"; }

// Cheap enough for the start-up path: one small mapping, no wait.
void PublishProcessId() {
  // Never closed: it lives for the process's run, and the system closes it
  // when the process ends, also when a VM thread ends the process.
  HANDLE mapping =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD), OwnerMappingName().c_str());
  if (mapping == nullptr) return;
  if (UniqueView view{MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))}) {
    *static_cast<DWORD*>(view.get()) = GetCurrentProcessId();
  }
}

// The process id published by the instance that holds the mutex; 0 when
// there is none (yet).
DWORD PublishedProcessId() {
  UniqueHandle mapping{OpenFileMappingA(FILE_MAP_READ, FALSE, OwnerMappingName().c_str())};
  if (!mapping) return 0;
  UniqueView view{MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(DWORD))};
  if (!view) return 0;
  return *static_cast<const DWORD*>(view.get());
}

// Volume and file index: the same for every path that names the file (short
// names, other drive letters, links).
[[nodiscard]] bool TryReadFileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* identity) {
  UniqueFile file{CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr)};
  return file && GetFileInformationByHandle(file.get(), identity);
}

// True when processId is a running process of this very executable file, so
// that a mapping made by another program cannot point at a stranger's
// window. Windows before Vista cannot name another process's executable this
// way; there the answer is false and the second start shows its message.
bool RunsThisExecutable(DWORD processId) {
  using QueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);
  auto query = reinterpret_cast<QueryImageName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "QueryFullProcessImageNameA")));
  if (query == nullptr) return false;
  UniqueHandle process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)};
  char theirs[kPathBufferSize];
  DWORD size = kPathBufferSize;
  char ours[kPathBufferSize];
  BY_HANDLE_FILE_INFORMATION theirIdentity;
  BY_HANDLE_FILE_INFORMATION ourIdentity;
  return process && query(process.get(), 0, theirs, &size) && TryReadLauncherPath(ours) &&
         TryReadFileIdentity(theirs, &theirIdentity) && TryReadFileIdentity(ours, &ourIdentity) &&
         theirIdentity.dwVolumeSerialNumber == ourIdentity.dwVolumeSerialNumber &&
         theirIdentity.nFileIndexHigh == ourIdentity.nFileIndexHigh &&
         theirIdentity.nFileIndexLow == ourIdentity.nFileIndexLow;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

// EnumWindows goes from the top of the Z order down, so the first match is
// the window the user had in front last: a visible top-level window of the
// process that no other window owns. The splash (the launcher's only STATIC
// top-level window) is passed over: it is not the application's.
BOOL CALLBACK FindInstanceWindow(HWND window, LPARAM parameter) noexcept {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  char className[8];
  if (GetClassNameA(window, className, sizeof className) > 0 && lstrcmpiA(className, "Static") == 0) return TRUE;
  search->found = window;
  return FALSE;
}

// Brings the window of the instance that holds the mutex to the front,
// restored if minimised. False when that instance cannot be found or shows
// no window yet.
[[nodiscard]] bool TryActivateRunningInstance() {
  DWORD processId = PublishedProcessId();
  if (processId == 0 || !RunsThisExecutable(processId)) return false;
  WindowSearch search{processId, nullptr};
  EnumWindows(FindInstanceWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return false;
  // A process the user just started may set the foreground; it passes that
  // right on, so that the running instance may activate its own window as it
  // restores it. Wine lets any process set the foreground; Windows refuses a
  // process that neither was started by the foreground one nor got the
  // user's last input.
  AllowForegroundFor(processId);
  SetForegroundWindow(search.found);
  // Asynchronous: a hung instance does not hang this start too.
  if (IsIconic(search.found)) ShowWindowAsync(search.found, SW_RESTORE);
  return true;
}

// How long a second start looks for the receiver of a running instance that
// may still be starting its VM, and then how long it waits for the answer.
constexpr DWORD kForwardWaitMs = 5000;
constexpr DWORD kForwardPollMs = 100;

// The receiver of the instance that holds the mutex, whose windows of that
// name another program could have made too; null until that instance has
// published its id and made its receiver.
HWND FindForwardWindow() {
  DWORD processId = PublishedProcessId();
  if (processId == 0 || !RunsThisExecutable(processId)) return nullptr;
  std::string name = ForwardWindowName();
  HWND window = nullptr;
  while ((window = FindWindowExA(HWND_MESSAGE, window, kForwardWindowClass, name.c_str())) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId) break;
  }
  return window;
}

// Hands the arguments and the directory to the instance that holds the
// mutex. False when it cannot be found or trusted, or does not take them.
[[nodiscard]] bool TryForwardToRunningInstance(int count, char** vector, const char* directory) {
  // The instance may have just made the mutex: its id follows.
  HWND window = FindForwardWindow();
  for (DWORD waited = 0; window == nullptr && waited < kForwardWaitMs; waited += kForwardPollMs) {
    Sleep(kForwardPollMs);
    window = FindForwardWindow();
  }
  if (window == nullptr) return false;
  // Each text as the payload holds it: UTF-16 with its terminator.
  constexpr std::size_t kLimitUnits = kForwardPayloadLimit / sizeof(char16_t);
  UniqueMemory<char16_t> payload = AllocateZeroedArray<char16_t>(kLimitUnits);
  char16_t* units = payload.get();
  StartForwardPayload(units, static_cast<std::size_t>(count) + 1);
  std::size_t used = kForwardHeaderUnits;
  for (int i = -1; i < count; ++i) {
    int written = MultiByteToWideChar(CP_ACP, 0, i < 0 ? directory : vector[i], -1,
                                      reinterpret_cast<wchar_t*>(units + used), static_cast<int>(kLimitUnits - used));
    if (written <= 0) return false;
    used += static_cast<std::size_t>(written);
  }
  COPYDATASTRUCT data = {kForwardCopyDataTag, static_cast<DWORD>(used * sizeof(char16_t)), units};
  DWORD_PTR answer = FALSE;
  return SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                             kForwardWaitMs, &answer) != 0 &&
         answer == TRUE;
}

}  // namespace

std::string ForwardWindowName() { return InstanceName() + ":forward"; }

bool TakeSingleInstanceMutex(int count, char** vector, const char* startDirectory) {
  const char* name = InstanceName().c_str();
  if (UniqueHandle existing{OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name)}) {
    // Closed before anything is shown: while this handle is open the mutex
    // lives on, also after the running instance has ended, and every later
    // start would take itself for a second one.
    existing.reset();
    std::int32_t mode = launcherConfig.onSecondStart;
    bool forwarded = mode == 2 && TryForwardToRunningInstance(count, vector, startDirectory);
    // A forwarded start ends quietly also when there is no window to bring
    // forward (yet).
    bool activated = (forwarded || mode == 1) && TryActivateRunningInstance();
    if (!forwarded && !activated) ShowError(launcherConfig.msgAlreadyRunning.c_str());
    return false;
  }
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
  // An instance that made the mutex in between owns it and has published
  // its own id; this one runs on without taking its place.
  bool owned = mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
  instanceMutex = mutex;
  if (owned && (launcherConfig.onSecondStart == 1 || launcherConfig.onSecondStart == 2)) PublishProcessId();
  return true;
}

void ReleaseSingleInstanceMutex() { UniqueHandle released(instanceMutex.exchange(nullptr)); }
