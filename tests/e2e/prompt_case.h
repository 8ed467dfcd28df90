// Running a command prompt as a user's prompt window runs one: `cmd /c
// COMMAND` with a console of its own, its standard output and error going to
// two files that are read once it has ended.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/unique_handle.h"
#include "tests/support/watch/watch.h"

struct PromptResult {
  DWORD exitCode = 0;  // cmd's own exit code
  std::string out;     // what the prompt wrote to its standard output
  std::string err;     // and to its standard error
};

inline HANDLE InheritableFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline std::string PromptFileBytes(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The number of processes in `job` that still run.
inline DWORD ActiveProcesses(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                 nullptr)) {
    ADD_FAILURE() << "no job accounting: error " << GetLastError();
    return 0;
  }
  return accounting.ActiveProcesses;
}

// Runs `cmd /c COMMAND` in `directory` and waits at most `timeoutMs` for it.
// The prompt and everything it starts end with the job at the latest, so
// that a launcher left waiting (behind a message box) does not outlive its
// case. `awaitChildren`: once the prompt has ended, what it started may run
// on (the launcher's clean-up child) and is waited for before the job ends it.
inline PromptResult RunPrompt(const std::wstring& directory, const std::wstring& command, DWORD timeoutMs,
                              bool awaitChildren = false) {
  PromptResult result;
  std::wstring outPath = directory + L"\\prompt-out.txt", errPath = directory + L"\\prompt-err.txt";
  UniqueFile out(InheritableFile(outPath)), err(InheritableFile(errPath));
  EXPECT_TRUE(out && err);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  std::wstring line = L"cmd.exe /c " + command;
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  PROCESS_INFORMATION started = {};
  // Wine 8 now and then refuses to create a suspended process with
  // ERROR_INTERNAL_ERROR; the same call a moment later succeeds.
  BOOL created = FALSE;
  for (int attempt = 0; attempt < 3 && !created; ++attempt) {
    if (attempt > 0) Sleep(500);
    created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE | CREATE_SUSPENDED,
                             nullptr, directory.c_str(), &startup, &started);
    if (!created && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!created) {
    ADD_FAILURE() << "cmd did not start: " << GetLastError();
    return result;
  }
  UniqueHandle process(started.hProcess), thread(started.hThread);
  AssignProcessToJobObject(job.get(), process.get());
  ResumeThread(thread.get());
  EXPECT_EQ(WaitForSingleObject(process.get(), timeoutMs), WAIT_OBJECT_0) << ToUtf8(command);
  GetExitCodeProcess(process.get(), &result.exitCode);
  if (awaitChildren) {
    DWORD waited = 0;
    for (; waited < timeoutMs && ActiveProcesses(job.get()) != 0; waited += 100) Sleep(100);
    EXPECT_LT(waited, timeoutMs) << "a process the prompt started still runs";
  }
  job.reset();
  out.reset();
  err.reset();
  result.out = PromptFileBytes(outPath);
  result.err = PromptFileBytes(errPath);
  return result;
}
