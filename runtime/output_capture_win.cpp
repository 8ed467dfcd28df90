// What the VM prints, kept for the details of a launch error. This is the
// VM-message half only: the pipe of the application's streams and the read-
// back of the legacy console are not part of this build yet.

#include "runtime/output_capture.h"

#include <cstring>

#include "launcher/records.h"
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

}  // namespace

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
  char message[8192];
  va_list arguments;
  va_start(arguments, format);
  _vsnprintf(message, sizeof message - 1, format, arguments);
  va_end(arguments);
  message[sizeof message - 1] = '\0';
  if (launcherState.capturedLength > 0 && !launcherState.legacyPlatform) {
    ShowErrorWithDetails(launcherConfig.capturedOutput, "%s", message);
  } else {
    ShowError("%s", message);
  }
}
