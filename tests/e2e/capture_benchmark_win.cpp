// Prints how long an application takes to write 50 MB through the launcher's
// capture pipe, beside the same application writing them to a file and a run
// that writes nothing (the start and end of a launcher), and the launcher's
// memory while it captures (read from outside, every 50 ms): the peaks and
// the private bytes early and late in the run, which stay flat. Then the same
// writes made by this program alone into a file and into a bare named pipe
// made like the capture pipe, whose reader only discards: the capture's own
// cost is its run less the empty run, against the bare pipe (goal: at most
// 1.1x). Last, 10,000 VM messages through the "vfprintf" hook while the
// application runs captured, against the same run without them (goal: under
// 1 s added). A figure, not a test: nothing here fails on a slow machine.
//
// usage: capture_benchmark.exe [MEGABYTES (50)] [RUNS (1)] [MESSAGES (10000)]
//        (under Wine: tests/support/harness/wine-run)

#include "base/windows_api.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "runtime/output_capture.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

struct Run {
  double seconds = 0;
  DWORD exitCode = 0;
  SIZE_T peakWorkingSet = 0;
  SIZE_T peakPrivate = 0;
  std::vector<SIZE_T> privateBytes;  // one sample every 50 ms
};

Run RunOnce(const Application& application) {
  LaunchOptions options;
  options.program = MakeLauncher(application.directory, application.settings);
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  Run run;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  WatchedProcess process;
  if (!process.Start(options)) return run;
  for (;;) {
    std::optional<DWORD> exitCode = process.WaitForExit(50);
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process.process(), &counters, sizeof counters)) {
      run.peakWorkingSet = std::max(run.peakWorkingSet, counters.PeakWorkingSetSize);
      run.peakPrivate = std::max(run.peakPrivate, counters.PeakPagefileUsage);
      // An ended process reads as 0.
      if (!exitCode && counters.PagefileUsage > 0) run.privateBytes.push_back(counters.PagefileUsage);
    }
    if (exitCode) {
      run.exitCode = *exitCode;
      break;
    }
  }
  QueryPerformanceCounter(&end);
  run.seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
  return run;
}

double KiB(SIZE_T bytes) { return static_cast<double>(bytes) / 1024.0; }

double Seconds(const LARGE_INTEGER& start) {
  LARGE_INTEGER frequency, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&end);
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The same writes as the application's (lines of 100 bytes) made by this
// program alone, without a launcher or a VM: into a file, and into a named
// pipe made as the launcher makes its capture pipe (64 KB buffers, overlapped
// reads) whose reading thread only discards. What the system's pipes cost by
// themselves.
DWORD WINAPI DiscardPipe(void* pipe) {
  char buffer[kCapturePipeBufferSize];
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  OVERLAPPED overlapped = {};
  overlapped.hEvent = done;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &read, &overlapped) &&
        (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(pipe, &overlapped, &read, TRUE))) {
      break;
    }
  }
  CloseHandle(done);
  return 0;
}

double WriteLines(HANDLE target, long long total) {
  const std::string line = std::string(98, 'x') + "\r\n";
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  DWORD written;
  for (long long left = total; left > 0; left -= static_cast<long long>(line.size())) {
    if (!WriteFile(target, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return -1;
  }
  return Seconds(start);
}

double BarePipeSeconds(long long total) {
  std::string name = "\\\\.\\pipe\\vt-bench-" + std::to_string(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES, kCapturePipeBufferSize,
                                 kCapturePipeBufferSize, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return -1;
  // Opened as the runtime's FileOutputStream opens it.
  HANDLE client = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE reader = CreateThread(nullptr, 0, DiscardPipe, pipe, 0, nullptr);
  double seconds = client == INVALID_HANDLE_VALUE ? -1 : WriteLines(client, total);
  if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
  WaitForSingleObject(reader, INFINITE);
  CloseHandle(reader);
  CloseHandle(pipe);
  return seconds;
}

double BareFileSeconds(long long total) {
  char directory[MAX_PATH];
  GetTempPathA(MAX_PATH, directory);
  std::string path = std::string(directory) + "vt-bench-file.txt";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  double seconds = WriteLines(file, total);
  CloseHandle(file);
  DeleteFileA(path.c_str());
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  long megabytes = argc > 1 ? std::atol(argv[1]) : 50;
  int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  long messages = argc > 3 ? std::atol(argv[3]) : 10000;
  // Each run is reported as it ends.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::string script = "out-bulk " + std::to_string(megabytes * 1024 * 1024) + "\n";

  Application toFile = MakeApplication("bench-capture-file", script);
  Set(toFile, config_id::kStdOutMode, "1");
  Set(toFile, config_id::kStdErrMode, "1");
  Application captured = MakeApplication("bench-capture-pipe", script);
  Set(captured, config_id::kStdOutMode, "2");
  Set(captured, config_id::kStdErrMode, "2");
  Application empty = MakeApplication("bench-capture-empty", "out one line\n");
  Set(empty, config_id::kStdOutMode, "2");
  Set(empty, config_id::kStdErrMode, "2");

  // The best of the runs of each, alternating, so that a busy moment of the
  // machine weighs on neither side alone.
  Run bestFile, bestPipe, bestEmpty;
  bestFile.seconds = bestPipe.seconds = bestEmpty.seconds = 1e9;
  for (int i = 0; i < runs; ++i) {
    Run file = RunOnce(toFile);
    Run pipe = RunOnce(captured);
    Run none = RunOnce(empty);
    if (file.exitCode != 0 || pipe.exitCode != 0 || none.exitCode != 0) {
      std::printf("a run failed: exit codes 0x%08lX (file), 0x%08lX (pipe), 0x%08lX (empty)\n", file.exitCode,
                  pipe.exitCode, none.exitCode);
      return 1;
    }
    std::printf("run %d: file %.2f s, capture pipe %.2f s, empty %.2f s\n", i + 1, file.seconds, pipe.seconds,
                none.seconds);
    if (file.seconds < bestFile.seconds) bestFile = file;
    if (pipe.seconds < bestPipe.seconds) bestPipe = pipe;
    if (none.seconds < bestEmpty.seconds) bestEmpty = none;
  }
  std::printf("%ld MB written by the application, best of %d runs each:\n", megabytes, runs);
  std::printf("  to a file:              %.2f s\n", bestFile.seconds);
  std::printf("  through the capture:    %.2f s\n", bestPipe.seconds);
  std::printf("  nothing (one line):     %.2f s\n", bestEmpty.seconds);
  std::printf("  capture / file:         %.2fx\n", bestPipe.seconds / bestFile.seconds);
  std::printf("launcher memory while capturing (runtime included):\n");
  std::printf("  peak working set:       %.0f KiB\n", KiB(bestPipe.peakWorkingSet));
  std::printf("  peak private bytes:     %.0f KiB\n", KiB(bestPipe.peakPrivate));
  const std::vector<SIZE_T>& samples = bestPipe.privateBytes;
  if (samples.size() >= 4) {
    std::printf("  private bytes at 25%% / 50%% / 75%% / end of the run: %.0f / %.0f / %.0f / %.0f KiB\n",
                KiB(samples[samples.size() / 4]), KiB(samples[samples.size() / 2]),
                KiB(samples[samples.size() * 3 / 4]), KiB(samples.back()));
  }
  std::printf("launcher memory while writing to a file: peak working set %.0f KiB, peak private bytes %.0f KiB\n",
              KiB(bestFile.peakWorkingSet), KiB(bestFile.peakPrivate));

  long long total = static_cast<long long>(megabytes) * 1024 * 1024;
  double bareFile = BareFileSeconds(total);
  double barePipe = BarePipeSeconds(total);
  std::printf("the same writes by one program alone, no launcher or VM:\n");
  std::printf("  to a file:              %.2f s\n", bareFile);
  std::printf("  through a named pipe:   %.2f s (made like the capture pipe, a thread reading and discarding)\n",
              barePipe);
  std::printf("  ratio:                  %.2fx: what the system's pipe costs by itself\n", barePipe / bareFile);
  double capturing = bestPipe.seconds - bestEmpty.seconds;
  std::printf("capture less the empty run: %.2f s, against the bare pipe: %.2fx (goal: at most 1.1x)\n", capturing,
              capturing / barePipe);

  // VM messages while main runs with its streams captured: each one has the
  // pipe read first.
  Application quiet = MakeApplication("bench-messages-none", "out one line\n");
  Application talkative =
      MakeApplication("bench-messages", "vfprintf-repeat " + std::to_string(messages) + " vm message\nout one line\n");
  for (Application* application : {&quiet, &talkative}) {
    Set(*application, config_id::kStdOutMode, "2");
    Set(*application, config_id::kStdErrMode, "2");
  }
  // The same messages with the streams in files: no pipe to read first, the
  // hook's own cost (as for messages while the VM is created, before the
  // capture pipe exists).
  Application quietFiles = MakeApplication("bench-messages-none-files", "out one line\n");
  Application talkativeFiles = MakeApplication(
      "bench-messages-files", "vfprintf-repeat " + std::to_string(messages) + " vm message\nout one line\n");
  Run bestQuiet, bestTalkative, bestQuietFiles, bestTalkativeFiles;
  bestQuiet.seconds = bestTalkative.seconds = bestQuietFiles.seconds = bestTalkativeFiles.seconds = 1e9;
  for (int i = 0; i < runs; ++i) {
    Run without = RunOnce(quiet);
    Run with = RunOnce(talkative);
    Run withoutFiles = RunOnce(quietFiles);
    Run withFiles = RunOnce(talkativeFiles);
    if (withoutFiles.seconds < bestQuietFiles.seconds) bestQuietFiles = withoutFiles;
    if (withFiles.seconds < bestTalkativeFiles.seconds) bestTalkativeFiles = withFiles;
    if (without.exitCode != 0 || with.exitCode != 0) {
      std::printf("a run failed: exit codes 0x%08lX (without), 0x%08lX (with messages)\n", without.exitCode,
                  with.exitCode);
      return 1;
    }
    if (without.seconds < bestQuiet.seconds) bestQuiet = without;
    if (with.seconds < bestTalkative.seconds) bestTalkative = with;
  }
  std::printf("%ld VM messages through the hook while the application runs captured, best of %d runs:\n", messages,
              runs);
  std::printf("  run without them:       %.2f s\n", bestQuiet.seconds);
  std::printf("  run with them:          %.2f s\n", bestTalkative.seconds);
  std::printf("  added:                  %.2f s (goal: under 1 s), %.0f us a message\n",
              bestTalkative.seconds - bestQuiet.seconds,
              (bestTalkative.seconds - bestQuiet.seconds) * 1e6 / static_cast<double>(messages));
  std::printf("  with the streams in files instead (no pipe to read first): %.2f s added\n",
              bestTalkativeFiles.seconds - bestQuietFiles.seconds);
  return 0;
}
