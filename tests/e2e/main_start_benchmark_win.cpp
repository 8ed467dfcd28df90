// Prints how long a launcher made by vantrel-build takes from its process
// start to the first line of the application's main, on the real Java
// runtime that VANTREL_REAL_JAVA_VM names and on the test runtime, each put
// beside the launcher as jre\bin\server\jvm.dll the way an application ships
// its own runtime. The first line of main (first_line/) writes a file: its
// time of writing less the process's creation time is the figure. A figure,
// not a test: nothing here fails on a slow machine.
//
// usage: main_start_benchmark.exe [RUNS]   (under Wine: tests/support/harness/wine-run)

#include "base/windows_api.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/harness/real_java_vm.h"
#include "tests/support/watch/watch.h"

namespace {

struct Case {
  const char* name;
  std::wstring runtime;  // the jvm.dll copied beside the launcher
  std::wstring folder;
  std::vector<long long> times;  // microseconds, one per run that reached main
  int failures = 0;
};

// The copy of a read-only file (as a runtime installed read-only) is
// read-only: made writable, so that the next run can replace it.
bool Copy(const std::wstring& from, const std::wstring& to) {
  SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    std::printf("cannot copy %ls to %ls: error %lu\n", from.c_str(), to.c_str(), GetLastError());
    return false;
  }
  SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  return true;
}

// The launcher, its application and the runtime in one folder.
bool Prepare(const Case& c) {
  for (const wchar_t* sub : {L"", L"\\jre", L"\\jre\\bin", L"\\jre\\bin\\server"})
    CreateDirectoryW((c.folder + sub).c_str(), nullptr);
  return Copy(PathBesideThisProgram(L"first_line.exe"), c.folder + L"\\first_line.exe") &&
         Copy(PathBesideThisProgram(L"first_line.jar"), c.folder + L"\\first_line.jar") &&
         Copy(c.runtime, c.folder + L"\\jre\\bin\\server\\jvm.dll");
}

long long Ticks(const FILETIME& time) {
  return static_cast<long long>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

// One start of the launcher: the microseconds from its creation to the
// writing of the file, or -1 (said why) when main did not write it.
long long RunOnce(const Case& c) {
  const std::wstring marker = c.folder + L"\\main-started.txt";
  DeleteFileW(marker.c_str());
  LaunchOptions options;
  options.program = c.folder + L"\\first_line.exe";
  options.environment.push_back({L"JAVA_HOME", std::nullopt});
  WatchedProcess process;
  if (!process.Start(options)) {
    std::printf("%s: cannot start the launcher: error %lu\n", c.name, GetLastError());
    return -1;
  }
  DWORD code = process.RunToEnd(120000);
  for (const WatchedWindow& window : process.windows())
    std::printf("%s: the launcher showed \"%s\"\n", c.name, window.text.c_str());
  FILETIME created, exited, kernel, user;
  WIN32_FILE_ATTRIBUTE_DATA written;
  if (code != 0 || !GetProcessTimes(process.process(), &created, &exited, &kernel, &user) ||
      !GetFileAttributesExW(marker.c_str(), GetFileExInfoStandard, &written)) {
    std::printf("%s: no start of main (exit code 0x%08lX)\n", c.name, code);
    return -1;
  }
  return (Ticks(written.ftLastWriteTime) - Ticks(created)) / 10;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  const std::wstring work = std::wstring(temporary) + L"vt-main-bench";
  CreateDirectoryW(work.c_str(), nullptr);

  std::vector<Case> cases;
  cases.push_back({"test Java runtime", PathBesideThisProgram(L"test-jre\\bin\\server\\jvm.dll"), work + L"\\test"});
  std::string noRealVm;
  std::wstring realVm = RealJavaVmPath(&noRealVm);
  if (!realVm.empty()) cases.push_back({"real Java VM", realVm, work + L"\\real"});
  for (const Case& c : cases) {
    if (!Prepare(c)) return 1;
  }

  // Interleaved, each round starting with another case, so that a busy
  // moment of the machine weighs on all of them.
  for (int i = 0; i < runs; ++i) {
    for (std::size_t j = 0; j < cases.size(); ++j) {
      Case& c = cases[(i + j) % cases.size()];
      long long time = RunOnce(c);
      if (time < 0) {
        ++c.failures;
      } else {
        c.times.push_back(time);
      }
    }
  }

  std::printf("process start to the first line of main, %d-bit launcher, median of %d runs under Wine:\n",
              static_cast<int>(sizeof(void*) * 8), runs);
  for (Case& c : cases) {
    if (c.times.empty()) {
      std::printf("  %-18s  no run reached main\n", c.name);
      continue;
    }
    std::sort(c.times.begin(), c.times.end());
    std::printf("  %-18s  %8.1f ms  (fastest %.1f, slowest %.1f", c.name, c.times[c.times.size() / 2] / 1000.0,
                c.times.front() / 1000.0, c.times.back() / 1000.0);
    if (c.failures > 0) std::printf("; %d runs failed", c.failures);
    std::printf(")\n");
  }
  if (realVm.empty()) {
    std::printf("  %-18s  not run: %s\n", "real Java VM", noRealVm.c_str());
  } else {
    std::printf("  (real Java VM: %ls)\n", realVm.c_str());
  }
  for (const Case& c : cases) {
    if (c.failures > 0) return 1;
  }
  return 0;
}
