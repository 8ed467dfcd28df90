// What the VM and the application print, kept for the details of a launch
// error: VM messages, the capture pipe of the application's streams and the
// runtime's own standard error while the VM is created; on the legacy
// platform, the hidden console read back.

#include "runtime/output_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/allocation.h"
#include "launcher/records.h"
#include "launcher/unique_handle.h"
#include "runtime/capture_buffer.h"
#include "runtime/console_text.h"
#include "ui/messages.h"

namespace {

// Keeps the newest text: whole lines are dropped from the front to make room.
void AppendCapturedOutput(const char* text, std::size_t length) {
  LauncherConfig& config = launcherConfig;
  EnterCriticalSection(&config.capturedOutputLock);
  AppendToCapturedText(config.capturedOutput, &launcherState.capturedLength, text, length);
  // A service also shows it on its console.
  if (launcherState.runningAsService) std::fwrite(text, 1, length, stderr);
  LeaveCriticalSection(&config.capturedOutputLock);
}

// The runtime's standard error while the VM is being created: a pipe whose
// write end stands in for the process's standard error, the handle it
// replaced, and the thread that reads the pipe into the captured text.
struct RuntimeErrorPipe {
  HANDLE read;
  HANDLE write;
  HANDLE replaced;
  HANDLE reader;
  bool active;
};
RuntimeErrorPipe runtimeError;

DWORD WINAPI RuntimeErrorReader(LPVOID) noexcept {
  char buffer[kLineBufferSize];
  std::size_t filled = 0;
  // A service copies what it captures to its standard error by itself.
  HANDLE copy = launcherState.runningAsService ? nullptr : runtimeError.replaced;
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(runtimeError.read, buffer + filled, static_cast<DWORD>(kLineBufferSize - filled), &count,
                  nullptr) ||
        count == 0) {
      break;
    }
    if (copy != nullptr && copy != INVALID_HANDLE_VALUE) {
      DWORD written;
      WriteFile(copy, buffer + filled, count, &written, nullptr);
    }
    filled += count;
    PassCompleteLines(buffer, &filled, AppendCapturedOutput);
  }
  if (filled > 0) AppendCapturedOutput(buffer, filled);
  return 0;
}

// The console read-back: ReadConsoleOutputA into one block of cells, of
// which only the character bytes are kept.
struct ConsoleCells {
  HANDLE console;
  CHAR_INFO* cells;
  DWORD error;
};

bool ReadConsoleCells(void* context, int left, int top, int columns, int rows, char* characters,
                      std::size_t stride) {
  auto* console = static_cast<ConsoleCells*>(context);
  SMALL_RECT region = {static_cast<SHORT>(left), static_cast<SHORT>(top), static_cast<SHORT>(left + columns - 1),
                       static_cast<SHORT>(top + rows - 1)};
  if (!ReadConsoleOutputA(console->console, console->cells, {static_cast<SHORT>(columns), static_cast<SHORT>(rows)},
                          {0, 0}, &region)) {
    console->error = GetLastError();
    return false;
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      characters[static_cast<std::size_t>(r) * stride + c] = console->cells[r * columns + c].Char.AsciiChar;
    }
  }
  return true;
}

// Shows message with the hidden console's whole text as details, then
// blanks the console so that a later error shows only what came after.
void ShowErrorWithConsoleText(const char* message) {
  // The console itself, where the streams were sent, rather than the standard
  // output handle: a launcher started with standard handles of its parent's
  // keeps those after AllocConsole.
  UniqueFile screen(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  HANDLE console = screen.get();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!screen || !GetConsoleScreenBufferInfo(console, &info)) {
    ShowErrorWithReason(internal_error::kConsoleBufferInfo);
    return;
  }
  int width = info.dwSize.X;
  int height = info.dwSize.Y;
  std::size_t cellsPerRead = static_cast<std::size_t>(width < kConsoleCellsPerRead ? width : kConsoleCellsPerRead) *
                             static_cast<std::size_t>(ConsoleRowsPerBlock(width));
  ConsoleCells cells = {console, static_cast<CHAR_INFO*>(AllocateZeroed(cellsPerRead, sizeof(CHAR_INFO))), 0};
  TextBuffer details{};
  bool read = ReadConsoleText(width, height, ReadConsoleCells, &cells, &details);
  std::free(cells.cells);
  if (!read) {
    FreeTextBuffer(&details);
    SetLastError(cells.error);
    ShowErrorWithReason(internal_error::kReadConsole);
    return;
  }
  if (details.length > 0) {
    ShowErrorWithDetails(details.data, "%s", message);
  } else {
    ShowError("%s", message);
  }
  FreeTextBuffer(&details);
  DWORD count = static_cast<DWORD>(width) * static_cast<DWORD>(height);
  DWORD written = 0;
  if (!FillConsoleOutputCharacterA(console, ' ', count, {0, 0}, &written)) {
    ShowErrorWithReason(internal_error::kBlankConsole);
  }
  if (!FillConsoleOutputAttribute(console, info.wAttributes, count, {0, 0}, &written)) {
    ShowErrorWithReason(internal_error::kConsoleColours);
  }
}

}  // namespace

void BeginRuntimeErrorCapture() {
  const LauncherConfig& config = launcherConfig;
  const LauncherState& state = launcherState;
  bool hidden = config.messageMode != kConsole || state.runningAsService;
  if (!hidden || state.legacyPlatform || config.stdErrMode != 2) return;
  if (!CreatePipe(&runtimeError.read, &runtimeError.write, nullptr, 0)) return;
  runtimeError.replaced = GetStdHandle(STD_ERROR_HANDLE);
  runtimeError.reader = CreateThread(nullptr, 0, RuntimeErrorReader, nullptr, 0, nullptr);
  if (runtimeError.reader == nullptr) {
    CloseHandle(runtimeError.read);
    CloseHandle(runtimeError.write);
    return;
  }
  SetStdHandle(STD_ERROR_HANDLE, runtimeError.write);
  runtimeError.active = true;
}

void EndRuntimeErrorCapture(bool created) {
  if (!runtimeError.active) return;
  runtimeError.active = false;
  SetStdHandle(STD_ERROR_HANDLE, runtimeError.replaced);
  // A runtime that started keeps the pipe as its standard error: the write
  // end stays open (its handle value must not be reused) and the reader goes
  // on passing what the runtime writes there to the captured text.
  if (created) return;
  CloseHandle(runtimeError.write);
  WaitForSingleObject(runtimeError.reader, INFINITE);
  CloseHandle(runtimeError.reader);
  CloseHandle(runtimeError.read);
}

DWORD WINAPI OutputPipeReader(LPVOID pipe) noexcept {
  char buffer[kLineBufferSize];
  std::size_t filled = 0;
  // The pipe was opened for overlapped use: each read waits for its own
  // completion.
  UniqueHandle readDone(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED overlapped = {};
  overlapped.hEvent = readDone.get();
  for (;;) {
    DWORD count = 0;
    bool read = readDone &&
                (ReadFile(pipe, buffer + filled, static_cast<DWORD>(kLineBufferSize - filled), &count, &overlapped) ||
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
    PassCompleteLines(buffer, &filled, AppendCapturedOutput);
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
  char converted[8192];
  AppendCapturedOutput(converted, CopyWithCarriageReturns(text, converted, sizeof converted));
  return count;
}

namespace {

// The failure's message with the captured output as its details, followed
// by report when there is one (null: none).
void ShowMessageWithCapturedOutput(const char* message, const char* report) {
  const LauncherConfig& config = launcherConfig;
  bool hidden = config.messageMode != kConsole || launcherState.runningAsService;
  if (!hidden || (config.stdOutMode == 0 && config.stdErrMode == 0)) {
    if (report != nullptr) {
      ShowErrorWithDetails(report, "%s", message);
    } else {
      ShowError("%s", message);
    }
    return;
  }
  if (launcherState.legacyPlatform) {
    ShowErrorWithConsoleText(message);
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
  if (report != nullptr) {
    // What the runtime printed first, then the launcher's report below it.
    std::string all = details;
    if (!all.empty()) all += "\r\n";
    all += report;
    ShowErrorWithDetails(all.c_str(), "%s", message);
  } else if (details[0] == '\0') {
    ShowError("%s", message);
  } else {
    ShowErrorWithDetails(details, "%s", message);
  }
}

}  // namespace

void ShowErrorWithCapturedOutput(const char* format, ...) {
  char message[8192];
  va_list arguments;
  va_start(arguments, format);
  _vsnprintf(message, sizeof message - 1, format, arguments);
  va_end(arguments);
  message[sizeof message - 1] = '\0';
  ShowMessageWithCapturedOutput(message, nullptr);
}

void ShowErrorWithCapturedOutputAndReport(const char* report, const char* format, ...) {
  char message[8192];
  va_list arguments;
  va_start(arguments, format);
  _vsnprintf(message, sizeof message - 1, format, arguments);
  va_end(arguments);
  message[sizeof message - 1] = '\0';
  ShowMessageWithCapturedOutput(message, report);
}
