// A stand-in runtime for the start-up benchmark: JNI_CreateJavaVM appends
// the microseconds since its process was created to the file named by
// VANTREL_BENCH_OUT, then ends the process. A program that only loads this
// DLL and calls it gives the floor that any launcher stands on.

#include "base/windows_api.h"

#include <cstdio>

#include "runtime/jni_types.h"

namespace {

long long MicrosecondsSinceProcessStart() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimePreciseAsFileTime(&now);
  auto ticks = [](const FILETIME& t) { return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (ticks(now) - ticks(created)) / 10;
}

}  // namespace

extern "C" __declspec(dllexport) jint JNICALL JNI_CreateJavaVM(JavaVM**, void**, void*) {
  long long elapsed = MicrosecondsSinceProcessStart();
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("VANTREL_BENCH_OUT", path, sizeof path);
  if (length > 0 && length < sizeof path) {
    if (std::FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%lld\n", elapsed);
      std::fclose(file);
    }
  }
  ExitProcess(0);
}

extern "C" __declspec(dllexport) jint JNICALL JNI_GetDefaultJavaVMInitArgs(void*) { return JNI_ERR; }
