// Prints how long the launcher takes from its process start to the call of
// JNI_CreateJavaVM, beside a program that only loads the runtime DLL, both
// measured inside the started process (see bench_runtime_win.cpp). Runs the
// launcher with its runtime named directly and found among 50 registered
// versions. A figure, not a test: nothing here fails on a slow machine.
//
// usage: vm_start_benchmark.exe [RUNS]   (under Wine: tests/support/harness/wine-run)

#include "base/windows_api.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/support/watch/watch.h"

namespace {

constexpr char kVersionsKey[] = "Software\\JavaSoft\\Java Runtime Environment";

std::string Narrow(const std::wstring& text) { return ToUtf8(text); }

// A copy of the example launcher with its runtime search set.
std::wstring MakeLauncher(const std::wstring& path, const std::string& searchOrder, const std::string& jvmPath) {
  CopyFileW(PathBesideThisProgram(L"vantrel.exe").c_str(), path.c_str(), FALSE);
  HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
  // Search order, runtime path, no class path, output not captured: each
  // the first entry of its block.
  const std::pair<unsigned, std::string> settings[] = {{config_id::kJvmSearchOrder, searchOrder},
                                                       {config_id::kJvmPath, jvmPath},
                                                       {config_id::kClassPath, ""},
                                                       {config_id::kStdOutMode, "0"},
                                                       {config_id::kStdErrMode, "0"}};
  for (const auto& [id, text] : settings) {
    std::vector<WCHAR> block(1 + text.size() + 15, 0);
    block[0] = static_cast<WCHAR>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) block[1 + i] = static_cast<unsigned char>(text[i]);
    UpdateResourceW(update, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                    block.data(), static_cast<DWORD>(block.size() * sizeof(WCHAR)));
  }
  EndUpdateResourceW(update, FALSE);
  return path;
}

// 49 versions that are too old or whose files are missing, enumerated before
// the one usable version (1.9, last in the registry's sorted order).
void RegisterVersions(const std::string& runtime) {
  for (int i = 0; i < 50; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i < 25 ? "1.%d.0_%02d" : "1.8.0_%03d", i < 25 ? 1 + i % 5 : i, i);
    std::string path = i == 49 ? runtime : "C:\\missing\\" + std::string(name) + "\\jvm.dll";
    if (i == 49) std::snprintf(name, sizeof name, "1.9");
    HKEY key = nullptr;
    std::string keyPath = std::string(kVersionsKey) + "\\" + name;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegSetValueExA(key, "RuntimeLib", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegSetValueExA(key, "JavaHome", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\missing"), 11);
    RegCloseKey(key);
  }
}

void RunOnce(const std::wstring& program, const std::wstring& arguments, const std::wstring& output) {
  LaunchOptions options;
  options.program = program;
  if (!arguments.empty()) options.rawArguments = L" " + arguments;
  options.environment.push_back({L"VANTREL_BENCH_OUT", output});
  options.environment.push_back({L"JAVA_HOME", std::nullopt});
  WatchedProcess process;
  if (process.Start(options)) process.RunToEnd(60000);
}

// Median of the microseconds the runtime wrote to output; -1 when none.
long long Median(const std::wstring& output) {
  std::vector<long long> values;
  if (std::FILE* file = _wfopen(output.c_str(), L"r")) {
    for (long long value; std::fscanf(file, "%lld", &value) == 1;) values.push_back(value);
    std::fclose(file);
  }
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  std::wstring work = std::wstring(temporary) + L"vt-vm-bench";
  CreateDirectoryW(work.c_str(), nullptr);
  std::wstring runtime = work + L"\\jvm.dll";
  CopyFileW(PathBesideThisProgram(L"bench_runtime.dll").c_str(), runtime.c_str(), FALSE);

  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kVersionsKey);
  RegisterVersions(Narrow(runtime));
  std::wstring direct = MakeLauncher(work + L"\\direct.exe", "0", Narrow(runtime));
  std::wstring registry = MakeLauncher(work + L"\\registry.exe", "1", "");

  // Interleaved, so that a busy moment of the machine weighs on all four.
  const std::wstring outputs[] = {work + L"\\minimal.txt", work + L"\\user32.txt", work + L"\\direct.txt",
                                  work + L"\\registry.txt"};
  for (const std::wstring& file : outputs) DeleteFileW(file.c_str());
  std::wstring minimalProgram = PathBesideThisProgram(L"bench_minimal.exe");
  // Each round starts with another program, so that none always follows
  // the same one.
  for (int i = 0; i < runs; ++i) {
    for (int j = 0; j < 4; ++j) {
      switch ((i + j) % 4) {
        case 0: RunOnce(minimalProgram, runtime, outputs[0]); break;
        case 1: RunOnce(minimalProgram, L"/user32 " + runtime, outputs[1]); break;
        case 2: RunOnce(direct, L"", outputs[2]); break;
        case 3: RunOnce(registry, L"", outputs[3]); break;
      }
    }
  }
  long long minimal = Median(outputs[0]);
  long long minimalUser32 = Median(outputs[1]);
  long long launcherDirect = Median(outputs[2]);
  long long launcherRegistry = Median(outputs[3]);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kVersionsKey);

  auto ratio = [minimal](long long value) { return minimal > 0 ? static_cast<double>(value) / minimal : 0.0; };
  std::printf("process start to JNI_CreateJavaVM, median of %d runs under Wine:\n", runs);
  std::printf("  minimal program loading one DLL    %8lld us\n", minimal);
  std::printf("  the same, USER32.DLL loaded first  %8lld us  (%.2f x)\n", minimalUser32, ratio(minimalUser32));
  std::printf("  launcher, runtime path configured  %8lld us  (%.2f x)\n", launcherDirect, ratio(launcherDirect));
  std::printf("  launcher, 50 registered versions   %8lld us  (%.2f x)\n", launcherRegistry, ratio(launcherRegistry));
  return 0;
}
