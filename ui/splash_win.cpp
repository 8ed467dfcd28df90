#include "ui/splash.h"

#include <atomic>

#include "base/unique_handle.h"
#include "config/configuration.h"
#include "config/resource_ids.h"
#include "ui/messages.h"

namespace {

constexpr UINT_PTR kTimedCloseTimer = 1;
constexpr UINT_PTR kWindowPollTimer = 2;
constexpr UINT kWindowPollMs = 500;
constexpr DWORD kStaticBitmapStyle = WS_POPUP | SS_BITMAP;

// The STATIC class's own procedure, which SplashWindowProc passes messages on to.
WNDPROC staticWindowProc = nullptr;
// Written by the splash thread, read by the main thread's wait and by the
// window count.
std::atomic<HWND> splashWindow = nullptr;
// Set by the splash thread when its window cannot be created, so that the
// start-up stops waiting for it.
std::atomic<bool> splashWindowFailed = false;
// The last window the count met that is neither the splash nor the details
// dialog: brought to the front when the splash closes. Splash thread only.
HWND applicationWindow = nullptr;
// Built up by CountProcessWindows; EnumWindows runs on the splash thread only.
int windowCount = 0;

// A positive number of seconds in milliseconds, capped at what SetTimer takes.
UINT TimedCloseMs(std::int32_t seconds) {
  constexpr std::int32_t kLongest = USER_TIMER_MAXIMUM / 1000;
  return static_cast<UINT>(seconds < kLongest ? seconds : kLongest) * 1000;
}

void CloseSplash() {
  HWND splash = splashWindow;
  ShowWindow(splash, SW_HIDE);
  // Ends the splash thread's loop once the current message is handled; the
  // window goes with its thread.
  PostMessageA(splash, WM_QUIT, 0, 0);
  // No drawing while the foreground changes hands.
  LockWindowUpdate(GetDesktopWindow());
  if (HWND application = applicationWindow) SetForegroundWindow(application);
  // An open error dialog ends up in front of the application.
  if (HWND dialog = detailsDialog) SetForegroundWindow(dialog);
  LockWindowUpdate(nullptr);
}

LRESULT CALLBACK SplashWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_NCHITTEST:
      return HTCLIENT;  // the whole picture is client area for the mouse
    case WM_CLOSE:
      // Alt+F4: the thread ends and nothing is brought forward.
      PostQuitMessage(0);
      break;
    case WM_TIMER:
      if (wParam == kTimedCloseTimer) {
        KillTimer(window, kTimedCloseTimer);
        CloseSplash();
      } else if (wParam == kWindowPollTimer && CountProcessWindows(GetCurrentProcessId()) >= 2) {
        // Two: the splash itself (when shown) and the first other window.
        KillTimer(window, kWindowPollTimer);
        CloseSplash();
      }
      break;
  }
  return CallWindowProcA(staticWindowProc, window, message, wParam, lParam);
}

BOOL CALLBACK CountWindow(HWND window, LPARAM processId) noexcept {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != static_cast<DWORD>(processId) || !IsWindowVisible(window)) return TRUE;
  ++windowCount;
  if (window != splashWindow && window != detailsDialog) {
    applicationWindow = window;
  }
  return TRUE;
}

// The splash window, published in splashWindow as soon as it exists; the
// picture it shows is returned and must outlive it. A window without a
// picture stays hidden.
UniqueBitmap TryCreateSplashWindow() {
  HWND window = CreateWindowExA(0, "STATIC", launcherConfig.splashTitle.c_str(), kStaticBitmapStyle, 0, 0, 0, 0,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) {
    splashWindowFailed = true;
    return UniqueBitmap();
  }
  splashWindow = window;  // from here on the start-up goes on

  staticWindowProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SplashWindowProc));

  UniqueBitmap picture(LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource_id::kSplashBitmap)));
  if (!picture) return picture;
  // The control takes the picture's size in pixels. The manifest makes the
  // process DPI-aware (unless a builder configuration says "unaware"), so the
  // system does not stretch it on a high-DPI screen.
  SendMessageA(window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture.get()));

  // Centred on the primary monitor while still hidden; it is not made
  // topmost, so the application can cover it.
  CenterWindow(window);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  return picture;
}

DWORD WINAPI SplashThread(void*) noexcept {
  UniqueBitmap picture = TryCreateSplashWindow();
  HWND window = splashWindow;
  if (window == nullptr) return 0;

  // Set also when the picture did not load: the hidden window still closes.
  if (launcherConfig.splashWaitForWindow) {
    SetTimer(window, kWindowPollTimer, kWindowPollMs, nullptr);
  } else if (launcherConfig.splashSeconds > 0) {
    SetTimer(window, kTimedCloseTimer, TimedCloseMs(launcherConfig.splashSeconds), nullptr);
  }

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // Gone before its picture is released (after Alt+F4 it is gone already).
  DestroyWindow(window);
  return 0;
}

}  // namespace

bool TryStartSplash() {
  // Not kept and never waited for: the thread ends with the splash.
  UniqueHandle thread(CreateThread(nullptr, 0, SplashThread, nullptr, 0, nullptr));
  return static_cast<bool>(thread);
}

bool SplashWindowPending() { return splashWindow == nullptr && !splashWindowFailed; }

int CountProcessWindows(DWORD processId) {
  windowCount = 0;
  EnumWindows(CountWindow, static_cast<LPARAM>(processId));
  return windowCount;
}
