// What the VM and the application print, kept for the details of a launch
// error: VM messages, the capture pipe of the application's streams and the
// runtime's own standard error while the VM is created; on the legacy
// platform, the hidden console read back.

#include "runtime/output_capture.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/allocation.h"
#include "base/format.h"
#include "base/unique_handle.h"
#include "config/configuration.h"
#include "runtime/capture_buffer.h"
#include "runtime/console_text.h"
#include "runtime/java_runtime.h"
#include "ui/messages.h"

namespace {

// What was captured so far, for the details of the next launch error.
// Written by every thread that captures (the pipe readers, VM threads in the
// "vfprintf" hook), taken by the thread that reports; always under the lock.
struct CapturedText {
  CapturedText() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  std::uint32_t length;
  char text[kCapturedOutputSize];
} captured;

// Keeps the newest text: whole lines are dropped from the front to make room.
void AppendCapturedOutput(const char* text, std::size_t length) {
  auto lock = Lock(captured.lock);
  AppendToCapturedText(captured.text, &captured.length, text, length);
  // A service also shows it on its console.
  if (messageTarget.runningAsService) WriteStreamText(stderr, text, length);
}

// The runtime's standard error while the VM is being created: a pipe whose
// write end stands in for the process's standard error, the handle it
// replaced, and the thread that reads the pipe into the captured text. Raw
// handles, shared with the reader: EndRuntimeErrorCapture closes them, except
// the write end and the reader once a runtime started, which live until the
// process ends.
struct RuntimeErrorPipe {
  HANDLE read;
  HANDLE write;
  HANDLE replaced;
  HANDLE replacedOutput;  // standard output's, when it leads into the pipe too
  HANDLE reader;
  bool active;
  bool output;
};
RuntimeErrorPipe runtimeError;

DWORD WINAPI RuntimeErrorReader(LPVOID) noexcept {
  char buffer[kLineBufferSize];
  std::size_t filled = 0;
  // A service copies what it captures to its standard error by itself.
  HANDLE copy = messageTarget.runningAsService ? nullptr : runtimeError.replaced;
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

[[nodiscard]] bool TryReadConsoleCells(void* context, int left, int top, int columns, int rows, char* characters,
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
  auto cellMemory = AllocateZeroedArray<CHAR_INFO>(cellsPerRead);
  ConsoleCells cells = {console, cellMemory.get(), 0};
  TextBuffer details{};
  bool read = TryReadConsoleText(width, height, TryReadConsoleCells, &cells, &details);
  cellMemory.reset();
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
  bool hidden = messageTarget.mode != MessageMode::kConsole || messageTarget.runningAsService;
  if (!hidden || javaRuntime.legacyPlatform || launcherConfig.stdErrMode != 2) return;
  UniqueHandle readEnd;
  UniqueHandle writeEnd;
  if (!CreatePipe(readEnd.put(), writeEnd.put(), nullptr, 0)) return;
  runtimeError.read = readEnd.get();
  runtimeError.replaced = GetStdHandle(STD_ERROR_HANDLE);
  runtimeError.reader = CreateThread(nullptr, 0, RuntimeErrorReader, nullptr, 0, nullptr);
  if (runtimeError.reader == nullptr) return;
  // From here on owned by EndRuntimeErrorCapture.
  runtimeError.read = readEnd.release();
  runtimeError.write = writeEnd.release();
  SetStdHandle(STD_ERROR_HANDLE, runtimeError.write);
  // A runtime prints a few reasons of a failed start on its standard output
  // (a modular application's missing module, say): captured too when the
  // launcher captures standard output (mode 2), or sends it to a file and
  // the process has no standard output of its own (a graphical program may
  // hold its parent's handle value without the handle: GetFileType tells).
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  int outputMode = launcherConfig.stdOutMode;
  if (outputMode == 2 || (outputMode == 1 && GetFileType(output) == FILE_TYPE_UNKNOWN)) {
    runtimeError.replacedOutput = output;
    SetStdHandle(STD_OUTPUT_HANDLE, runtimeError.write);
    runtimeError.output = true;
  }
  runtimeError.active = true;
}

void EndRuntimeErrorCapture(bool created) {
  if (!runtimeError.active) return;
  runtimeError.active = false;
  SetStdHandle(STD_ERROR_HANDLE, runtimeError.replaced);
  if (runtimeError.output) SetStdHandle(STD_OUTPUT_HANDLE, runtimeError.replacedOutput);
  // A runtime that started keeps the pipe as its standard error: the write
  // end stays open (its handle value must not be reused) and the reader goes
  // on passing what the runtime writes there to the captured text.
  if (created) return;
  UniqueHandle write(runtimeError.write);
  UniqueHandle reader(runtimeError.reader);
  UniqueHandle read(runtimeError.read);
  write.reset();
  WaitForSingleObject(reader.get(), INFINITE);
}

namespace {

// The capture pipe, its reader and its lock. Nothing reads the pipe before
// its bytes are there: the reader waits with a read of zero bytes, which
// ends when bytes arrive and leaves them in the pipe. Whoever holds the lock
// reads what is there: the reader, a VM message (so that what the
// application wrote before it comes first), the close. The pipe's handle is
// closed only after the reader has ended, so the reader never reads through
// a handle value that may have been reused.
// Raw handles, shared between threads: CloseOutputPipe closes the pipe and
// the reader; the events live until the process ends.
struct CapturePipe {
  // The server end while open: made by the main thread, taken out by
  // whichever thread closes it.
  std::atomic<HANDLE> open{INVALID_HANDLE_VALUE};
  HANDLE pipe;     // the same handle, for the reader and reads under the lock
  HANDLE thread;
  HANDLE stop;     // manual-reset: the reader ends
  HANDLE readDone; // for reads under the lock
  HANDLE closed;   // manual-reset: the pipe is closed; never closed itself
  CRITICAL_SECTION lock;
  std::atomic<bool> running{false};  // the reader runs: a VM message reads the pipe first
};
CapturePipe capturePipe;

// The bytes read from the pipe, passed on line by line: a line is kept whole
// in the captured text unless it is longer than the line buffer.
struct LineReader {
  char lines[kLineBufferSize];
  std::size_t filled;
  char chunk[kCapturePipeBufferSize];

  void Take(std::size_t count) {
    for (std::size_t at = 0; at < count;) {
      std::size_t room = kLineBufferSize - filled;
      std::size_t part = count - at < room ? count - at : room;
      std::memcpy(lines + filled, chunk + at, part);
      filled += part;
      at += part;
      PassCompleteLines(lines, &filled, AppendCapturedOutput);
    }
  }

  // An unfinished line goes as it is: what was written so far comes before
  // whatever is appended next.
  void PassUnfinished() {
    if (filled > 0) AppendCapturedOutput(lines, filled);
    filled = 0;
  }
};
LineReader* lineReader;  // under capturePipe.lock

// Under the lock: reads everything that is in the pipe when it is called (no
// more: a writer that never stops must not hold the caller) into the
// captured text. false with the error of a failed read.
[[nodiscard]] bool TryReadWhatIsThere() {
  CapturePipe& capture = capturePipe;
  DWORD available = 0;
  if (!PeekNamedPipe(capture.pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
  OVERLAPPED overlapped = {};
  overlapped.hEvent = capture.readDone;
  while (available > 0) {
    DWORD length = available < sizeof lineReader->chunk ? available : static_cast<DWORD>(sizeof lineReader->chunk);
    DWORD count = 0;
    if (!ReadFile(capture.pipe, lineReader->chunk, length, &count, &overlapped) &&
        (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(capture.pipe, &overlapped, &count, TRUE))) {
      return false;
    }
    if (count == 0) break;
    lineReader->Take(count);
    available -= count < available ? count : available;
  }
  return true;
}

// The end of the pipe's writers (the application closed the streams that
// led there) is no failure; neither is our own cancel.
bool IsNormalEnd(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA ||
         error == ERROR_OPERATION_ABORTED;
}

DWORD WINAPI OutputPipeReader(LPVOID) noexcept {
  CapturePipe& capture = capturePipe;
  HANDLE pipe = capture.pipe;
  UniqueHandle arrived(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED overlapped = {};
  overlapped.hEvent = arrived.get();
  DWORD failure = arrived ? ERROR_SUCCESS : GetLastError();
  while (failure == ERROR_SUCCESS) {
    // Waits until bytes are in the pipe, without taking them.
    char none;
    DWORD count = 0;
    if (!ReadFile(pipe, &none, 0, &count, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) {
        failure = GetLastError();
        break;
      }
      HANDLE waits[2] = {arrived.get(), capture.stop};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        // The read may not outlive this thread.
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, &count, TRUE);
        break;
      }
      if (!GetOverlappedResult(pipe, &overlapped, &count, FALSE)) {
        failure = GetLastError();
        break;
      }
    }
    auto lock = Lock(capture.lock);
    if (!TryReadWhatIsThere()) failure = GetLastError();
  }
  if (failure != ERROR_SUCCESS && !IsNormalEnd(failure)) {
    bool nothingCaptured;
    {
      auto lock = Lock(captured.lock);
      nothingCaptured = captured.text[0] == '\0';
    }
    SetLastError(failure);
    if (nothingCaptured) ShowErrorWithReason(internal_error::kReadPipe);
  }
  return 0;
}

}  // namespace

bool TryOpenCapturePipe(char (&name)[kCapturePipeNameSize]) {
  wsprintfA(name, "\\\\.\\pipe\\%d", static_cast<int>(GetCurrentProcessId()));
  HANDLE pipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES, kCapturePipeBufferSize,
                                 kCapturePipeBufferSize, 0, nullptr);
  capturePipe.pipe = pipe;
  capturePipe.open = pipe;
  return pipe != INVALID_HANDLE_VALUE;
}

void DiscardCapturePipe() { UniqueFile pipe(capturePipe.open.exchange(INVALID_HANDLE_VALUE)); }

bool TryStartOutputPipeReader() {
  CapturePipe& capture = capturePipe;
  if (capture.open == INVALID_HANDLE_VALUE) return true;
  InitializeCriticalSection(&capture.lock);
  lineReader = static_cast<LineReader*>(AllocateZeroed(1, sizeof(LineReader)));
  capture.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  capture.readDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  capture.closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (capture.stop == nullptr || capture.readDone == nullptr || capture.closed == nullptr) return false;
  capture.thread = CreateThread(nullptr, 0, OutputPipeReader, nullptr, 0, nullptr);
  if (capture.thread == nullptr) return false;
  capture.running = true;
  return true;
}

void CloseOutputPipe() {
  CapturePipe& capture = capturePipe;
  // Taken out at once: of two threads closing together, one closes and the
  // other waits until the pipe's last text is in the captured text.
  UniqueFile pipe(capture.open.exchange(INVALID_HANDLE_VALUE));
  if (!pipe) {
    if (capture.closed != nullptr) WaitForSingleObject(capture.closed, INFINITE);
    return;
  }
  if (capture.thread != nullptr) {
    SetEvent(capture.stop);
    UniqueHandle reader(capture.thread);
    WaitForSingleObject(reader.get(), INFINITE);
    // Every write that has returned is in the pipe: read to its end, the
    // unfinished last line included (a print without a line feed before a
    // failure).
    auto lock = Lock(capture.lock);
    capture.running = false;
    // A failed last read loses only what it would have read; the pipe closes either way.
    (void)TryReadWhatIsThere();
    lineReader->PassUnfinished();
  }
  pipe.reset();
  if (capture.closed != nullptr) SetEvent(capture.closed);
}

jint JNICALL VfprintfHook(FILE*, const char* format, va_list arguments) noexcept {
  char text[4096];
  FormatInto(text, sizeof text, format, arguments);
  jint count = static_cast<jint>(std::strlen(text));
  if (javaRuntime.legacyPlatform) {
    std::fputs(text, stderr);
    return count;
  }
  char converted[8192];
  std::size_t length = CopyWithCarriageReturns(text, converted, sizeof converted);
  CapturePipe& capture = capturePipe;
  if (!capture.running) {
    AppendCapturedOutput(converted, length);
    return count;
  }
  // What the application wrote to the capture pipe before this message comes
  // before it: what is in the pipe now is read first, on this thread. The
  // VM's thread waits only for that read, never for a writer.
  auto lock = Lock(capture.lock);
  if (capture.running) {
    // A failing pipe fails the reader's next read too, which reports it.
    (void)TryReadWhatIsThere();
    lineReader->PassUnfinished();
  }
  AppendCapturedOutput(converted, length);
  return count;
}

namespace {

// The failure's message with the captured output as its details, followed
// by report when there is one (null: none).
void ShowMessageWithCapturedOutput(const char* message, const char* report) {
  const LauncherConfig& config = launcherConfig;
  bool hidden = messageTarget.mode != MessageMode::kConsole || messageTarget.runningAsService;
  if (!hidden || (config.stdOutMode == 0 && config.stdErrMode == 0)) {
    if (report != nullptr) {
      ShowErrorWithDetails(report, "%s", message);
    } else {
      ShowError("%s", message);
    }
    return;
  }
  if (javaRuntime.legacyPlatform) {
    ShowErrorWithConsoleText(message);
    return;
  }
  CloseOutputPipe();
  // Taken and emptied at once: a later error shows only what came after.
  char details[kCapturedOutputSize];
  {
    auto lock = Lock(captured.lock);
    std::memcpy(details, captured.text, captured.length + 1);
    captured.length = 0;
    captured.text[0] = '\0';
  }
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

// The message formatted from format and arguments, then shown as above.
void ShowFormattedWithCapturedOutput(const char* report, const char* format, va_list arguments) {
  char message[8192];
  FormatInto(message, sizeof message, format, arguments);
  ShowMessageWithCapturedOutput(message, report);
}

}  // namespace

void ShowErrorWithCapturedOutput(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ShowFormattedWithCapturedOutput(nullptr, format, arguments);
  va_end(arguments);
}

void ShowErrorWithCapturedOutputAndReport(const char* report, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ShowFormattedWithCapturedOutput(report, format, arguments);
  va_end(arguments);
}
