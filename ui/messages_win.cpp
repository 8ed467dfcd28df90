#include "ui/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <io.h>

#include "base/allocation.h"
#include "base/format.h"
#include "base/last_error.h"
#include "base/log.h"
#include "base/process.h"
#include "base/text_buffer.h"
#include "base/unique_handle.h"
#include "base/wide_text.h"
#include "config/configuration.h"
#include "config/resource_ids.h"
#include "ui/event_text.h"
#include "ui/message_layout.h"

MessageTarget messageTarget;
std::atomic<bool> showErrors = true;
std::atomic<HWND> detailsDialog = nullptr;

namespace {

constexpr std::size_t kMessageSize = 8192;
constexpr std::size_t kReasonMessageSize = 4096;
constexpr std::size_t kReasonSize = 4000;
constexpr char kDefaultEventSource[] = "Vantrel";

// The details dialog's texts, handed to it with DialogBoxParamA and kept in
// the dialog's own DWLP_USER slot: each dialog, on whichever thread, paints
// its own. Owned by the ShowErrorWithDetails call, which lasts as long as the
// dialog.
struct DetailsTexts {
  const char* message;
  const char* details;
};

void WriteLine(std::FILE* stream, const char* text) {
  WriteStreamText(stream, text, std::strlen(text));
  std::fputc('\n', stream);
  std::fflush(stream);
}

// Details on a text-mode stream, which writes each '\n' as CR LF: their own
// CR LF line ends go out as '\n', and a line end follows unless they end
// with one already.
void WriteDetails(std::FILE* stream, const char* details) {
  std::string text;
  for (const char* at = details; *at != '\0'; ++at) {
    if (at[0] == '\r' && at[1] == '\n') continue;
    text += *at;
  }
  if (text.empty() || text.back() != '\n') text += '\n';
  WriteStreamText(stream, text.data(), text.size());
  std::fflush(stream);
}

MessageMode EffectiveMode() {
  return messageTarget.runningAsService ? MessageMode::kEventLog : messageTarget.mode;
}

// The system's text for an error code, always terminated.
void SystemErrorText(DWORD error, char* buffer, DWORD size) {
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, size, nullptr);
  if (length == 0) FormatInto(buffer, size, "System error %lu.\r\n", static_cast<unsigned long>(error));
}

// The event source: registered on demand or by the service, under the lock.
// Raw, shared between threads: the service's registration and its end
// release the one before; outside a service it lives until the process ends.
HANDLE eventSource;

// Guards eventSource and eventSourceReleased: a source is
// registered on demand by the first message, taken over by ServiceMain and
// released at its end, while messages come from any thread. Held across each
// use, so that no source is released under a message that writes with it.
struct EventSourceLock {
  EventSourceLock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
} eventSourceLock;

// Set once the service has released its source: every later message
// registers a source for itself alone and releases it again.
bool eventSourceReleased = false;

// Until a service registers its event source, messages in event-log mode
// would reach no log; the first such message registers one on demand under
// the service's name, so that it is not lost.
void LogEvent(bool isError, const char* text) {
  const char* strings[] = {text};
  auto lock = Lock(eventSourceLock.section);
  HANDLE source = eventSource;
  UniqueEventSource ownSource;
  if (source == nullptr) {
    const char* name =
        launcherConfig.serviceName.empty() ? kDefaultEventSource : launcherConfig.serviceName.c_str();
    source = RegisterEventSourceA(nullptr, name);
    if (eventSourceReleased) {
      ownSource.reset(source);
    } else {
      eventSource = source;
    }
  }
  // The text goes through the ANSI code page to the log, UTF-8 included
  // (Wine 8 converts it the same way).
  ReportEventA(source, isError ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, 0,
               isError ? resource_id::kErrorEvent : resource_id::kInformationEvent, nullptr, 1, 0, strings, nullptr);
}

}  // namespace

void WriteStreamText(std::FILE* stream, const char* text, std::size_t length) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  int units = 0;
  if (length != 0 && length <= 0x7FFFFFFF && AnsiCodePageIsUtf8() && GetConsoleMode(handle, &mode)) {
    units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
  }
  if (units <= 0) {
    std::fwrite(text, 1, length, stream);
    return;
  }
  // What the stream holds goes first.
  std::fflush(stream);
  auto wide = AllocateZeroedArray<wchar_t>(static_cast<std::size_t>(units));
  MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide.get(), units);
  DWORD written = 0;
  WriteConsoleW(handle, wide.get(), static_cast<DWORD>(units), &written, nullptr);
}

void ReportMessage(bool isError, const char* text) {
  Log(isError ? "error shown: " : "notice shown: ", text);
  if (messageTarget.quiet) return;
  switch (EffectiveMode()) {
    case MessageMode::kConsole:
      WriteLine(isError ? stderr : stdout, text);
      break;
    case MessageMode::kWindows:
      if (isError) {
        MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
      } else {
        MessageBoxA(nullptr, text, "Information", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
      }
      break;
    case MessageMode::kEventLog:
      LogEvent(isError, text);
      break;
  }
}

void ShowInfo(const char* format, ...) {
  char text[kMessageSize];
  va_list arguments;
  va_start(arguments, format);
  FormatInto(text, sizeof text, format, arguments);
  va_end(arguments);
  ReportMessage(false, text);
}

void ShowError(const char* format, ...) {
  if (!showErrors) return;
  char text[kMessageSize];
  va_list arguments;
  va_start(arguments, format);
  FormatInto(text, sizeof text, format, arguments);
  va_end(arguments);
  ReportMessage(true, text);
}

void ShowLastSystemError() {
  if (!showErrors) return;
  DWORD error = GetLastError();
  char text[kMessageSize];
  SystemErrorText(error, text, sizeof text);
  ReportMessage(true, text);
}

void ShowErrorWithReason(const char* format, ...) {
  if (!showErrors) return;
  // The error code first: formatting the message may change it.
  DWORD error = GetLastError();
  char reason[kReasonSize];
  SystemErrorText(error, reason, sizeof reason);

  char message[kReasonMessageSize];
  va_list arguments;
  va_start(arguments, format);
  FormatInto(message, sizeof message, format, arguments);
  va_end(arguments);

  char text[kMessageSize];
  FormatInto(text, sizeof text, "%s\n\nReason: %s", message, reason);
  ReportMessage(true, text);
}

void ShowErrorWithDetails(const char* details, const char* format, ...) {
  char message[kMessageSize];
  va_list arguments;
  va_start(arguments, format);
  FormatInto(message, sizeof message, format, arguments);
  va_end(arguments);
  if (details == nullptr) details = "";
  Log("error shown: ", message);
  Log("details:\n", details);
  if (messageTarget.quiet) return;

  switch (EffectiveMode()) {
    case MessageMode::kConsole:
      WriteLine(stderr, message);
      WriteLine(stderr, "\nDetails:");
      WriteDetails(stderr, details);
      break;
    case MessageMode::kWindows: {
      DetailsTexts texts = {message, details};
      DialogBoxParamA(messageTarget.instance, MAKEINTRESOURCEA(resource_id::kDetailsDialog), nullptr, DetailsDialogProc,
                      reinterpret_cast<LPARAM>(&texts));
      break;
    }
    case MessageMode::kEventLog: {
      // Shortened to what one entry takes: a longer one would be lost whole.
      TextBuffer text = EventTextWithDetails(message, details, AnsiCodePageIsUtf8());
      LogEvent(true, text.data != nullptr ? text.data : "");
      FreeTextBuffer(&text);
      break;
    }
  }
}

bool TryRegisterServiceEventSource(const char* name) {
  HANDLE source = RegisterEventSourceA(nullptr, name);
  if (source == nullptr) return false;
  // Released after the lock, as any source it replaces.
  UniqueEventSource onDemand;
  auto lock = Lock(eventSourceLock.section);
  onDemand.reset(std::exchange(eventSource, source));
  return true;
}

void DeregisterServiceEventSource() {
  UniqueEventSource released;
  auto lock = Lock(eventSourceLock.section);
  released.reset(std::exchange(eventSource, nullptr));
  eventSourceReleased = true;
}

HANDLE CurrentEventSource() {
  auto lock = Lock(eventSourceLock.section);
  return eventSource;
}

void ReportFileAccessFailure(const char* message, const char* what) {
  std::string loaded;
  if (message == nullptr) {
    ScopedLastError keep;
    loaded = LoadConfigString(nullptr, config_id::kMsgFileAccess);
    message = loaded.c_str();
  }
  ShowErrorWithReason(message, what);
}

void CenterWindow(HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  MoveWindow(window, x, y, width, height, TRUE);
}

namespace {

void EndDetailsDialog(HWND dialog) {
  EndDialog(dialog, 0);
  // Cleared only when it names this dialog: another may have opened since.
  HWND open = dialog;
  detailsDialog.compare_exchange_strong(open, nullptr);
}

// How many characters of text fit in the width of the message's area
// (context: the device context's MessageWidth).
struct MessageWidth {
  HDC dc;
  int width;
};

std::size_t FitInWidth(const wchar_t* text, std::size_t length, void* context) {
  const auto* area = static_cast<const MessageWidth*>(context);
  int fit = 0;
  SIZE size;
  if (length > 0x7FFF) length = 0x7FFF;
  if (!GetTextExtentExPointW(area->dc, text, static_cast<int>(length), area->width, &fit, nullptr, &size)) return length;
  return static_cast<std::size_t>(fit);
}

// The message is painted into the hidden control's rectangle through the
// wide function: GDI's ANSI functions would read it in the system's code
// page, not in this process's (UTF-8 in a launcher built for it). It is
// laid out here, broken at spaces only (DrawText's own breaks differ between
// systems: Wine breaks an address after "?"), and centred in the area's
// height beside the icon.
void PaintMessage(HWND dialog, const char* message) {
  RECT rect;
  GetWindowRect(GetDlgItem(dialog, resource_id::kDetailsMessageControl), &rect);
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  ScreenToClient(dialog, &corners[0]);
  ScreenToClient(dialog, &corners[1]);
  rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  WideText text(message);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.data()[i] == L'\t') text.data()[i] = L' ';
  }

  PAINTSTRUCT paint;
  HDC dc = BeginPaint(dialog, &paint);
  HGDIOBJ previousFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  const int lineHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 1;
  const int height = rect.bottom - rect.top;
  const std::size_t maxLines = height > lineHeight ? static_cast<std::size_t>(height / lineHeight) : 1;
  MessageWidth area = {dc, rect.right - rect.left};
  auto laidOut = AllocateZeroedArray<wchar_t>(LaidOutCapacity(text.size(), maxLines));
  std::size_t lines = 0;
  std::size_t length = LayOutMessage(text.c_str(), text.size(), maxLines, {FitInWidth, &area}, laidOut.get(), &lines);
  rect.top += (height - lineHeight * static_cast<int>(lines)) / 2;
  DrawTextW(dc, laidOut.get(), static_cast<int>(length), &rect, DT_NOPREFIX | DT_NOCLIP);
  laidOut.reset();
  SelectObject(dc, previousFont);
  EndPaint(dialog, &paint);
}

}  // namespace

INT_PTR CALLBACK DetailsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* texts = reinterpret_cast<const DetailsTexts*>(lParam);
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      HICON icon = LoadIconA(nullptr, IDI_HAND);
      SendDlgItemMessageA(dialog, resource_id::kDetailsIconControl, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
      // The hidden control also carries the message as its text, where tests
      // and assistive tools can read it.
      HWND messageControl = GetDlgItem(dialog, resource_id::kDetailsMessageControl);
      SetWindowTextA(messageControl, texts->message);
      ShowWindow(messageControl, SW_HIDE);
      SetDlgItemTextA(dialog, resource_id::kDetailsTextControl, texts->details);
      CenterWindow(dialog);
      SetForegroundWindow(dialog);
      detailsDialog = dialog;
      return TRUE;
    }
    case WM_PAINT: {
      // Null until WM_INITDIALOG has stored the texts.
      const auto* texts = reinterpret_cast<const DetailsTexts*>(GetWindowLongPtrA(dialog, DWLP_USER));
      PaintMessage(dialog, texts != nullptr ? texts->message : "");
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDetailsDialog(dialog);
        return TRUE;
      }
      return FALSE;
    case WM_SYSCOMMAND:
      if (wParam == SC_CLOSE) {
        EndDetailsDialog(dialog);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
