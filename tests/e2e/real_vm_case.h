// What the real-VM tests share: application folders laid out as a user
// ships them (the launcher as app.exe, the real runtime beside it as
// jre\bin\server\jvm.dll, the application's archives), running a launcher
// under the watcher, and reading the files a run leaves. Paths are wide
// throughout: some folders are named beyond the test's own code page.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_handle.h"
#include "tests/e2e/prompt_case.h"
#include "tests/support/harness/real_java_vm.h"
#include "tests/support/watch/watch.h"

// Generous: a real VM starting under Wine on a loaded machine.
constexpr DWORD kRealVmTimeoutMs = 180000;
constexpr DWORD kLaunchFailedExitCode = 0xFFFFFFFF;

inline void RemoveTree(const std::wstring& directory) {
  _wsystem((L"cmd /c rmdir /s /q \"" + directory + L"\" >nul 2>nul").c_str());
}

// A fresh, empty directory in the temporary directory.
inline std::wstring MakeCaseRoot(const std::wstring& name) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  std::wstring root = std::wstring(base) + L"vt-realvm-" + name;
  RemoveTree(root);
  CreateDirectoryW(root.c_str(), nullptr);
  return root;
}

// Makes every folder on the way to a file.
inline void MakeFoldersFor(const std::wstring& path) {
  for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  MakeFoldersFor(path);
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << ToUtf8(path);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// The file's bytes; nullopt when it does not exist.
inline std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes(GetFileSize(file.get(), nullptr), '\0');
  DWORD read = 0;
  ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

inline bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Copies a file of the build (a path relative to this program's folder).
inline void CopyFromBuild(const std::wstring& fromBuild, const std::wstring& to) {
  MakeFoldersFor(to);
  ASSERT_TRUE(CopyFileW(PathBesideThisProgram(fromBuild).c_str(), to.c_str(), FALSE))
      << ToUtf8(fromBuild) << " -> " << ToUtf8(to) << ": error " << GetLastError();
}

// An application folder: the configured launcher `launcher` of the build as
// app.exe, the real runtime as jre\bin\server\jvm.dll (the launchers'
// jvm-path), and the build's files given as {from, to within the folder}.
inline void MakeApplicationFolder(const std::wstring& folder, const wchar_t* launcher,
                                  const std::vector<std::pair<std::wstring, std::wstring>>& files = {
                                      {L"real-vm\\app.jar", L"app.jar"}}) {
  std::wstring runtime = folder + L"\\jre\\bin\\server\\jvm.dll";
  MakeFoldersFor(runtime);
  ASSERT_TRUE(CopyFileW(RealJavaVmPath().c_str(), runtime.c_str(), FALSE)) << GetLastError();
  CopyFromBuild(launcher, folder + L"\\app.exe");
  for (const auto& [from, to] : files) CopyFromBuild(from, folder + L"\\" + to);
}

struct RunResult {
  DWORD exitCode = 0;
  std::vector<WatchedWindow> windows;
};

// Runs `program` with the arguments to its end, started in `startIn`,
// closing each window it shows with OK. JAVA_HOME is removed from its
// environment so that no variable of the machine running the tests takes part.
inline RunResult RunProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                     const std::wstring& startIn) {
  LaunchOptions options;
  options.program = program;
  options.arguments = arguments;
  options.currentDirectory = startIn;
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess process;
  RunResult result;
  EXPECT_TRUE(process.Start(options)) << "cannot start " << ToUtf8(program) << ": error " << GetLastError();
  result.exitCode = process.RunToEnd(kRealVmTimeoutMs);
  EXPECT_FALSE(process.timedOut()) << ToUtf8(program);
  result.windows = process.windows();
  return result;
}

// A command prompt in `directory`, given the tier's time.
inline PromptResult RunPrompt(const std::wstring& directory, const std::wstring& command) {
  return ::RunPrompt(directory, command, kRealVmTimeoutMs);
}
