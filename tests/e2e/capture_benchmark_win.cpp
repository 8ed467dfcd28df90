// Prints how long an application takes to write 50 MB through the launcher's
// capture pipe, beside the same application writing them to a file, their
// ratio (goal: at most 1.5), and the launcher's memory while it captures
// (read from outside, every 50 ms): the peaks and the private bytes early and
// late in the run, which stay flat. A figure, not a test: nothing here fails
// on a slow machine.
//
// usage: capture_benchmark.exe [MEGABYTES (50)] [RUNS (1)]   (under Wine: tests/harness/wine-run)

#include "launcher/windows_api.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/launcher_case.h"
#include "tools/watch/watch.h"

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

}  // namespace

int main(int argc, char** argv) {
  long megabytes = argc > 1 ? std::atol(argv[1]) : 50;
  int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  // Each run is reported as it ends.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::string script = "out-bulk " + std::to_string(megabytes * 1024 * 1024) + "\n";

  Application toFile = MakeApplication("bench-capture-file", script);
  Set(toFile, kStdOutMode, "1");
  Set(toFile, kStdErrMode, "1");
  Application captured = MakeApplication("bench-capture-pipe", script);
  Set(captured, kStdOutMode, "2");
  Set(captured, kStdErrMode, "2");

  // The best of the runs of each, alternating, so that a busy moment of the
  // machine weighs on neither side alone.
  Run bestFile, bestPipe;
  bestFile.seconds = bestPipe.seconds = 1e9;
  for (int i = 0; i < runs; ++i) {
    Run file = RunOnce(toFile);
    Run pipe = RunOnce(captured);
    if (file.exitCode != 0 || pipe.exitCode != 0) {
      std::printf("a run failed: exit codes 0x%08lX (file), 0x%08lX (pipe)\n", file.exitCode, pipe.exitCode);
      return 1;
    }
    std::printf("run %d: file %.2f s, capture pipe %.2f s\n", i + 1, file.seconds, pipe.seconds);
    if (file.seconds < bestFile.seconds) bestFile = file;
    if (pipe.seconds < bestPipe.seconds) bestPipe = pipe;
  }
  std::printf("%ld MB written by the application, best of %d runs each:\n", megabytes, runs);
  std::printf("  to a file:              %.2f s\n", bestFile.seconds);
  std::printf("  through the capture:    %.2f s\n", bestPipe.seconds);
  std::printf("  ratio:                  %.2fx (goal: at most 1.5x)\n", bestPipe.seconds / bestFile.seconds);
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
  return 0;
}
