#include "runtime/forwarding.h"

#include <cstring>

#include "base/allocation.h"
#include "base/log.h"
#include "base/unique_handle.h"
#include "config/configuration.h"
#include "runtime/java_calls.h"
#include "runtime/java_runtime.h"
#include "ui/forward_payload.h"
#include "ui/single_instance.h"

namespace {

constexpr char kForwardThreadName[] = "Vantrel forward thread";

// Held by the receiving thread for each call and by StopForwarding; lives
// for the process once StartForwarding made it.
CRITICAL_SECTION callLock;
bool forwarding = false;  // main thread only
bool vmGone = false;      // guarded by callLock
bool calling = false;     // receiving thread only
// The launcher's Java calls, as StartForwarding was given them; their texts
// live for the process.
JavaCallPlatform forwardCalls;

// Where a forwarded call's failures go: the running instance has no user
// waiting on a message, so they go to the troubleshooting log.
void LogForwardFailure(const char* format, const char* argument) {
  LogFormat(format, argument == nullptr ? "" : argument);
}

// Calls forward-method with a checked payload, attached for the call only:
// DestroyJavaVM waits for a call in progress, and no more.
void CallForwardMethod(const ForwardTexts& texts) {
  auto lock = Lock(callLock);
  if (vmGone) return;
  JavaCallPlatform calls = forwardCalls;
  calls.showError = LogForwardFailure;
  JNIEnv* env = nullptr;
  if (!AttachJavaThread(javaRuntime.vm, launcherConfig.jniVersion, kForwardThreadName, &env, calls)) return;
  // A failure has been written where showError sends it; the thread
  // detaches either way.
  (void)CallForwardedMethod(env, launcherConfig.forwardMethod.c_str(), reinterpret_cast<const jchar*>(texts.texts),
                            static_cast<jsize>(texts.count), calls);
  javaRuntime.vm->DetachCurrentThread();
}

// Answers TRUE at once (ReplyMessage) when the payload is well formed, so
// that the second start does not wait for the call. Calls run one at a time:
// a start that comes while one runs is answered once it has returned, and
// one that a call lets in (a message loop inside it) is refused.
LRESULT CALLBACK ForwardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  if (message != WM_COPYDATA) return DefWindowProcA(window, message, wParam, lParam);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (calling || data->dwData != kForwardCopyDataTag || data->cbData > kForwardPayloadLimit) return FALSE;
  // The sender's memory is valid only until the reply, and may be
  // unaligned: everything is read from an aligned copy.
  UniqueMemory<char16_t> copy = AllocateZeroedArray<char16_t>(data->cbData / sizeof(char16_t) + 1);
  std::memcpy(copy.get(), data->lpData, data->cbData);
  ForwardTexts texts;
  if (!ReadForwardPayload(copy.get(), data->cbData, &texts)) return FALSE;
  ReplyMessage(TRUE);
  calling = true;
  CallForwardMethod(texts);
  calling = false;
  return TRUE;
}

// Sets ready once the window exists, or could not be made.
DWORD WINAPI ReceiveForwards(void* ready) noexcept {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ForwardWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kForwardWindowClass;
  RegisterClassA(&windowClass);
  // Message-only: no one sees it, and only FindWindowEx with HWND_MESSAGE
  // finds it.
  HWND window = CreateWindowExA(0, kForwardWindowClass, ForwardWindowName().c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, windowClass.hInstance, nullptr);
  SetEvent(ready);
  if (window == nullptr) return 0;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

}  // namespace

void StartForwarding(const JavaCallPlatform& calls) {
  forwardCalls = calls;
  InitializeCriticalSection(&callLock);
  forwarding = true;
  // Main runs once the receiver can be found: a second start that comes as
  // soon as the application shows itself is taken, however busy the system.
  UniqueHandle ready{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle receiver{CreateThread(nullptr, 0, ReceiveForwards, ready.get(), 0, nullptr)};
  // The wait also ends when the receiving thread ends without setting ready.
  HANDLE either[] = {ready.get(), receiver.get()};
  if (receiver) WaitForMultipleObjects(2, either, FALSE, INFINITE);
}

void StopForwarding() {
  if (!forwarding) return;
  auto lock = Lock(callLock);
  vmGone = true;
}
