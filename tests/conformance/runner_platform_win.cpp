/*
 * Runs conformance_child from the directory of this executable, with a work directory under
 * conformance\work. Its standard output and error go to inheritable files named after that
 * directory plus .out and .err. RunScenario and RunChild both go through RunChildOn and differ
 * only in the runtime library, work name, class path and trace path. The trace path reaches the
 * child through VANTREL_TEST_JVM_TRACE, which is set just around CreateProcessW. A child still
 * running after 60 seconds is terminated with code 0xDEAD0001.
 */
#include "base/windows_api.h"

#include <cstdio>
#include <string>

#include "base/unique_handle.h"
#include "tests/conformance/runner_platform.h"
#ifdef VANTREL_CONFORMANCE_REAL_VM
#include "tests/support/harness/real_java_vm.h"
#endif

namespace {

std::wstring ThisDirectory() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, n);
  // Keeps the text before the last separator: for C:\bin\child.exe this gives C:\bin.
  return text.substr(0, text.find_last_of(L"\\/"));
}

// Converts each wide unit to one char, so only paths of ASCII characters round-trip exactly.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

UniqueFile CreateOutput(const std::wstring& path) {
  // The handle is inheritable so that CreateProcessW, called with inheritance on, can hand it to
  // the child as a standard handle.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return UniqueFile(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  if (FILE* file = _wfopen(path.c_str(), L"rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

void RemoveFilesIn(const std::wstring& directory) {
  WIN32_FIND_DATAW found;
  // Only files are deleted; subdirectories and their contents stay.
  UniqueFind find(FindFirstFileW((directory + L"\\*").c_str(), &found));
  if (!find) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      DeleteFileW((directory + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(find.get(), &found));
}

}  // namespace

std::string TestProgramDirectory() { return Narrow(ThisDirectory()); }

std::string PrepareWorkDirectory(const std::string& workName) {
  const std::wstring workRoot = ThisDirectory() + L"\\conformance\\work";
  const std::wstring work = workRoot + L"\\" + std::wstring(workName.begin(), workName.end());
  // Each call fails harmlessly when the directory already exists.
  CreateDirectoryW(workRoot.c_str(), nullptr);
  CreateDirectoryW(work.c_str(), nullptr);
  RemoveFilesIn(work);
  return Narrow(work);
}

namespace {

// Runs conformance_child against the runtime library `runtime`.
ChildResult RunChildOn(const std::string& runtime, const std::string& workName, const std::string& classPath,
                       const std::string& arguments, const std::string& tracePath) {
  const std::wstring bin = ThisDirectory();
  const std::string work = PrepareWorkDirectory(workName);
  const std::wstring outPath = std::wstring(work.begin(), work.end()) + L".out";
  const std::wstring errPath = std::wstring(work.begin(), work.end()) + L".err";
  const std::wstring trace(tracePath.begin(), tracePath.end());
  // A trace left by an earlier run is deleted, so an empty or missing trace is not mistaken for a
  // fresh one.
  if (!trace.empty()) DeleteFileW(trace.c_str());
  SetEnvironmentVariableW(L"VANTREL_TEST_JVM_TRACE", trace.empty() ? nullptr : trace.c_str());

  ChildResult result;
  {
    UniqueFile out = CreateOutput(outPath);
    UniqueFile err = CreateOutput(errPath);
    std::string line = "\"" + Narrow(bin) + "\\conformance_child.exe\" \"" + runtime + "\" \"" +
                       classPath + "\" \"" + work + "\" " + arguments;
    std::wstring command(line.begin(), line.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &startup, &process);
    // The child received its copy of the environment at creation, so the variable is cleared at
    // once and later runs without a trace do not see it.
    SetEnvironmentVariableW(L"VANTREL_TEST_JVM_TRACE", nullptr);
    if (!started) {
      // exitCode stays -1 here, and err holds the command line that failed.
      result.err = "cannot start " + line;
      return result;
    }
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 0xDEAD0001);
      // Waiting again after TerminateProcess makes GetExitCodeProcess return the final code rather
      // than STILL_ACTIVE.
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = code;
  }
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  return result;
}

}  // namespace

ChildResult RunChild(const std::string& workName, const std::string& classPath,
                     const std::string& arguments, const std::string& tracePath) {
  return RunChildOn(TestProgramDirectory() + "\\test-jre\\bin\\server\\jvm.dll", workName, classPath,
                    arguments, tracePath);
}

ChildResult RunScenario(const std::string& scenario) {
  const std::string bin = TestProgramDirectory();
#ifdef VANTREL_CONFORMANCE_REAL_VM
  const std::string runtime = Narrow(RealJavaVmPath());
  // The prefix keeps the real runtime's work directory apart from the test runtime's for the same
  // scenario.
  const std::string workName = "real_vm_" + scenario;
#else
  const std::string runtime = bin + "\\test-jre\\bin\\server\\jvm.dll";
  const std::string workName = scenario;
#endif
  // The class path lists the classes directory, then scenarios.jar; the scenario name is the
  // child's only argument, and no trace is written.
  return RunChildOn(runtime, workName, bin + "\\conformance\\classes;" + bin + "\\conformance\\scenarios.jar",
                  scenario, "");
}
