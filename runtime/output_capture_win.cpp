// What the VM and the application print, kept for the details of a launch
// error: VM messages and the capture pipe of the application's streams. The
// read-back of the legacy console is not part of this build yet.

#include "runtime/output_capture.h"

#include <cstring>

#include "launcher/records.h"
#include "launcher/unique_handle.h"
#include "ui/messages.h"

namespace {

// Keeps the newest text: whole lines are dropped from the front to make room.
void AppendCapturedOutput(const char* text, std::size_t length) {
  LauncherConfig& config = launcherConfig;
  constexpr std::size_t kLimit = sizeof config.capturedOutput - 1;
  if (length > kLimit) {
    text += length - kLimit;
    length = kLimit;
  }
  EnterCriticalSection(&config.capturedOutputLock);
  std::size_t used = launcherState.capturedLength;
  if (used + length > kLimit) {
    const char* lineEnd = static_cast<const char*>(
        std::memchr(config.capturedOutput + (length > 0 ? length - 1 : 0), '\n', kLimit - (length > 0 ? length - 1 : 0)));
    if (lineEnd != nullptr && lineEnd < config.capturedOutput + used) {
      std::size_t dropped = static_cast<std::size_t>(lineEnd - config.capturedOutput) + 1;
      std::memmove(config.capturedOutput, lineEnd + 1, used - dropped);
      used -= dropped;
    } else {
      used = 0;
    }
    if (used + length > kLimit) used = 0;
  }
  std::memcpy(config.capturedOutput + used, text, length);
  used += length;
  config.capturedOutput[used] = '\0';
  launcherState.capturedLength = static_cast<std::uint32_t>(used);
  LeaveCriticalSection(&config.capturedOutputLock);
}

constexpr std::size_t kPipeBufferSize = 1024;

}  // namespace

DWORD WINAPI OutputPipeReader(LPVOID pipe) noexcept {
  char buffer[kPipeBufferSize];
  std::size_t filled = 0;
  // The pipe was opened for overlapped use: each read waits for its own
  // completion.
  UniqueHandle readDone(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED overlapped = {};
  overlapped.hEvent = readDone.get();
  for (;;) {
    DWORD count = 0;
    bool read = readDone &&
                (ReadFile(pipe, buffer + filled, static_cast<DWORD>(kPipeBufferSize - filled), &count, &overlapped) ||
                 (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(pipe, &overlapped, &count, TRUE)));
    if (!read || count == 0) {
      DWORD error = GetLastError();
      // An unfinished last line (a print without a line feed before a
      // failure) is not lost.
      if (filled > 0) AppendCapturedOutput(buffer, filled);
      if (!read) {
        EnterCriticalSection(&launcherConfig.capturedOutputLock);
        bool nothingCaptured = launcherConfig.capturedOutput[0] == '\0';
        LeaveCriticalSection(&launcherConfig.capturedOutputLock);
        SetLastError(error);
        if (nothingCaptured) ShowErrorWithReason(internal_error::kReadPipe);
      }
      break;
    }
    filled += count;
    for (const char* lineEnd; (lineEnd = static_cast<const char*>(std::memchr(buffer, '\n', filled))) != nullptr;) {
      std::size_t length = static_cast<std::size_t>(lineEnd - buffer) + 1;
      AppendCapturedOutput(buffer, length);
      std::memmove(buffer, buffer + length, filled - length);
      filled -= length;
    }
    if (filled == kPipeBufferSize) {
      AppendCapturedOutput(buffer, filled);
      filled = 0;
    }
  }
  return 0;
}

void CloseOutputPipe() {
  LauncherState& state = launcherState;
  if (state.outputPipe == INVALID_HANDLE_VALUE) return;
  FlushFileBuffers(state.outputPipe);
  CloseHandle(state.outputPipe);
  WaitForSingleObject(launcherConfig.pipeReaderThread, INFINITE);
  state.outputPipe = INVALID_HANDLE_VALUE;
}

jint JNICALL VfprintfHook(FILE*, const char* format, va_list arguments) noexcept {
  char text[4096] = {};
  int count = _vsnprintf(text, sizeof text - 1, format, arguments);
  // Lets the VM's following lines arrive before anyone reads the text.
  Sleep(100);
  if (launcherState.legacyPlatform) {
    std::fputs(text, stderr);
    return count;
  }
  char converted[8192] = {};
  std::size_t length = 0;
  for (const char* p = text; *p != '\0' && length < sizeof converted - 2; ++p) {
    if (*p == '\n') converted[length++] = '\r';
    converted[length++] = *p;
  }
  AppendCapturedOutput(converted, length);
  return count;
}

void ShowErrorWithCapturedOutput(const char* format, ...) {
  const LauncherConfig& config = launcherConfig;
  char message[8192];
  va_list arguments;
  va_start(arguments, format);
  _vsnprintf(message, sizeof message - 1, format, arguments);
  va_end(arguments);
  message[sizeof message - 1] = '\0';
  bool hidden = config.messageMode != kConsole || launcherState.runningAsService;
  if (!hidden || (config.stdOutMode == 0 && config.stdErrMode == 0) || launcherState.legacyPlatform) {
    ShowError("%s", message);
    return;
  }
  CloseOutputPipe();
  // Taken and emptied at once: a later error shows only what came after.
  char details[sizeof launcherConfig.capturedOutput];
  EnterCriticalSection(&launcherConfig.capturedOutputLock);
  std::memcpy(details, launcherConfig.capturedOutput, launcherState.capturedLength + 1);
  launcherState.capturedLength = 0;
  launcherConfig.capturedOutput[0] = '\0';
  LeaveCriticalSection(&launcherConfig.capturedOutputLock);
  if (details[0] == '\0') {
    ShowError("%s", message);
  } else {
    ShowErrorWithDetails(details, "%s", message);
  }
}
