// Where the real-VM tests find a real Java runtime: the environment variable
// VANTREL_REAL_JAVA_VM names a directory that holds i686\jvm.dll and
// x86_64\jvm.dll, or a Windows runtime's home laid out as
// bin\server\jvm.dll (one width). A Linux path (under Wine) is turned into
// the DOS path Wine gives it.
//
// A test program of the tier calls RequireRealJavaVm() first: without a
// runtime of its width it prints one line saying why and ends with
// kRealVmSkipExitCode, which CTest reports as a skipped test.
#pragma once

#include "base/windows_api.h"

#include <cstdio>
#include <cstdlib>
#include <string>

constexpr int kRealVmSkipExitCode = 77;

// The machine a PE file is built for, or 0 when it cannot be read.
inline WORD PeMachine(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  unsigned char header[0x400] = {};
  DWORD read = 0;
  ReadFile(file, header, sizeof header, &read, nullptr);
  CloseHandle(file);
  if (read < 0x40 || header[0] != 'M' || header[1] != 'Z') return 0;
  DWORD at = header[0x3C] | header[0x3D] << 8 | header[0x3E] << 16 | static_cast<DWORD>(header[0x3F]) << 24;
  if (at + 6 > read || header[at] != 'P' || header[at + 1] != 'E') return 0;
  return static_cast<WORD>(header[at + 4] | header[at + 5] << 8);
}

// The directory VANTREL_REAL_JAVA_VM names, as a Windows path; empty when unset.
inline std::wstring RealJavaVmDirectory() {
  const wchar_t* value = _wgetenv(L"VANTREL_REAL_JAVA_VM");
  if (value == nullptr || *value == L'\0') return {};
  std::wstring directory = value;
  if (directory[0] == L'/') {
    using ToDos = WCHAR*(CDECL*)(const char*);
    auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (toDos != nullptr) {
      char unixPath[4096];
      WideCharToMultiByte(CP_UTF8, 0, directory.c_str(), -1, unixPath, sizeof unixPath, nullptr, nullptr);
      if (WCHAR* dos = toDos(unixPath)) {
        directory = dos;
        HeapFree(GetProcessHeap(), 0, dos);
      }
    }
  }
  while (!directory.empty() && (directory.back() == L'\\' || directory.back() == L'/')) directory.pop_back();
  return directory;
}

// The real runtime's jvm.dll for this program's width, or empty with the
// reason in *why.
inline std::wstring RealJavaVmPath(std::string* why = nullptr) {
  std::wstring directory = RealJavaVmDirectory();
  auto fail = [&](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return std::wstring();
  };
  if (directory.empty()) return fail("VANTREL_REAL_JAVA_VM is not set");
  const WORD machine = sizeof(void*) == 4 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
  const wchar_t* candidates[] = {sizeof(void*) == 4 ? L"\\i686\\jvm.dll" : L"\\x86_64\\jvm.dll",
                                 L"\\bin\\server\\jvm.dll", L"\\bin\\client\\jvm.dll"};
  for (const wchar_t* candidate : candidates) {
    std::wstring path = directory + candidate;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && PeMachine(path) == machine) return path;
  }
  return fail(std::string("VANTREL_REAL_JAVA_VM holds no ") + (sizeof(void*) == 4 ? "32" : "64") +
              "-bit jvm.dll (i686\\jvm.dll, x86_64\\jvm.dll or bin\\server\\jvm.dll)");
}

// Ends the program as a skipped test when there is no real runtime of this
// width; otherwise returns its jvm.dll.
inline std::wstring RequireRealJavaVm() {
  std::string why;
  std::wstring path = RealJavaVmPath(&why);
  if (path.empty()) {
    std::printf("real-vm tier skipped: %s\n", why.c_str());
    std::fflush(stdout);
    std::exit(kRealVmSkipExitCode);
  }
  return path;
}
