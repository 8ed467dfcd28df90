// What the end-to-end tests of the launcher share: a fresh directory per
// case, a copy of the example launcher with string-table entries rewritten,
// registry entries in this run's own prefix, the test runtime and its trace,
// and running a launcher under the watcher.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/resource_ids.h"
#include "tests/support/watch/watch.h"

constexpr DWORD kTimeoutMs = 60000;
constexpr DWORD kFailureExitCode = 0xFFFFFFFF;
constexpr char kJavaVersionMissing[] =
    "Tamo necesita Java 6 o una versi\xC3\xB3n posterior, que no se encuentra instalada en este equipo. "
    "Puede descargarla en https://www.java.com/es/download/";
constexpr char kCannotLoad[] = "No se puede cargar la JVM: ";
constexpr char kCannotCreate[] = "No se puede crear la instacia de la JVM usando ";
constexpr char kNoJniInterfaces[] = "No se encuentran las interfaces JNI en ";
// The example's main class, which an empty class path does not hold.
constexpr char kClassNotFound[] = "No se encuentra la clase: com/tamo/ui/TamoLauncher";

using Settings = std::vector<std::pair<unsigned, std::string>>;

inline std::string Narrow(const std::wstring& text) {
  char buffer[MAX_PATH * 2];
  int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, buffer, sizeof buffer, nullptr, nullptr);
  return std::string(buffer, length > 0 ? length - 1 : 0);
}

inline std::wstring Widen(const std::string& text) {
  std::wstring wide(text.size() + 1, L'\0');
  int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(length > 0 ? length - 1 : 0);
  return wide;
}

// "{dir}" in a text stands for the case's directory.
inline std::string Expand(std::string text, const std::string& directory) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, directory);
  return text;
}

// Removes a directory with everything in it, if it is there.
inline void RemoveTree(const std::string& directory) {
  std::string command = "cmd /c rmdir /s /q \"" + directory + "\" >nul 2>nul";
  std::system(command.c_str());
}

// A fresh, empty directory for one case; its ANSI path.
inline std::string MakeCaseDirectory(const std::string& name) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  std::string directory = Narrow(base) + "vt-vm-" + name;
  RemoveTree(directory);
  CreateDirectoryA(directory.c_str(), nullptr);
  return directory;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  // Every folder on the way.
  for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// The header of a library for the processor this launcher does not run on.
inline std::string OtherMachineImage() {
  std::string bytes(0x100, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = static_cast<char>(0x80);
  bytes.replace(0x80, 4, std::string("PE\0\0", 4));
  unsigned machine = sizeof(void*) == 4 ? 0x8664 : 0x014C;
  bytes[0x84] = static_cast<char>(machine & 0xFF);
  bytes[0x85] = static_cast<char>(machine >> 8);
  return bytes;
}

// A copy of the example launcher (or of another launcher of the build) at
// directory\tamo.exe with the given string-table entries replaced.
// Configuration entries are each the first of their block of 16.
// The texts of settings are in codePage: the test's ANSI code page, or
// CP_UTF8 for a base launcher built in UTF-8.
inline std::wstring MakeLauncher(const std::string& directory, const Settings& settings,
                                 const wchar_t* base = L"vantrel.exe", UINT codePage = CP_ACP) {
  std::wstring path = FromUtf8(directory) + L"\\tamo.exe";
  EXPECT_TRUE(CopyFileW(PathBesideThisProgram(base).c_str(), path.c_str(), FALSE));
  HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
  EXPECT_NE(update, nullptr);
  for (const auto& [id, text] : settings) {
    wchar_t wide[4096];
    int length = MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), wide, 4096);
    std::vector<WCHAR> block;
    block.push_back(static_cast<WCHAR>(length));
    block.insert(block.end(), wide, wide + length);
    block.resize(block.size() + 15, 0);
    EXPECT_TRUE(UpdateResourceW(update, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1),
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), block.data(),
                                static_cast<DWORD>(block.size() * sizeof(WCHAR))));
  }
  EXPECT_TRUE(EndUpdateResourceW(update, FALSE));
  return path;
}

struct RegistryValue {
  const char* key;  // under HKEY_LOCAL_MACHINE
  const char* name;
  const char* data;  // "{dir}" expanded
};

constexpr const char* kVendorRoots[] = {"Software\\JavaSoft", "Software\\IBM", "Software\\JRockit",
                                        "Software\\Eclipse Adoptium", "Software\\Azul Systems"};

inline void ClearRuntimeRegistry() {
  for (const char* root : kVendorRoots) RegDeleteTreeA(HKEY_LOCAL_MACHINE, root);
}

inline void WriteRegistry(const std::vector<RegistryValue>& values, const std::string& directory) {
  for (const RegistryValue& value : values) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, value.key, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::string data = Expand(value.data, directory);
    RegSetValueExA(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
  }
}

struct Outcome {
  DWORD exitCode;
  std::vector<WatchedWindow> windows;
  DWORD processId;
};

// How a launcher is started: the program (a bare file name is one of the
// build's, beside this test program) and its arguments.
inline LaunchOptions Launcher(const std::wstring& program, std::vector<std::wstring> arguments = {}) {
  LaunchOptions options;
  options.program = program.find_first_of(L"\\/") == std::wstring::npos ? PathBesideThisProgram(program) : program;
  options.arguments = std::move(arguments);
  return options;
}

// Runs a launcher to its end. JAVA_HOME is removed from its environment
// unless the options give it, so that no variable of the machine running the
// tests takes part.
inline Outcome RunLauncher(LaunchOptions options) {
  if (std::none_of(options.environment.begin(), options.environment.end(),
                   [](const auto& entry) { return entry.first == L"JAVA_HOME"; })) {
    options.environment.push_back({L"JAVA_HOME", std::nullopt});
  }
  WatchedProcess process;
  EXPECT_TRUE(process.Start(options)) << "cannot start: error " << GetLastError();
  DWORD exitCode = process.RunToEnd(kTimeoutMs);
  EXPECT_FALSE(process.timedOut());
  return {exitCode, process.windows(), process.processId()};
}

inline Outcome RunLauncher(const std::wstring& program,
                           std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment = {}) {
  LaunchOptions options = Launcher(program);
  options.environment = std::move(environment);
  return RunLauncher(std::move(options));
}

// The system's text for an error code, as the launcher shows it.
inline std::string SystemText(DWORD error) {
  char text[8192];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  return std::string(text, length);
}

inline std::vector<std::string> Texts(const Outcome& outcome) {
  std::vector<std::string> texts;
  for (const WatchedWindow& window : outcome.windows) texts.push_back(window.text);
  return texts;
}

inline std::string TestRuntimePath() { return Narrow(PathBesideThisProgram(L"test-jre\\bin\\server\\jvm.dll")); }

inline std::vector<std::string> TraceLines(const std::string& path, const char* prefix) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// Wine reports Windows 98 to a program when the prefix says so.
struct LegacyPlatform {
  explicit LegacyPlatform(const char* program) : key(std::string("Software\\Wine\\AppDefaults\\") + program) {
    HKEY opened = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr);
    RegSetValueExA(opened, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("win98"), 6);
    RegCloseKey(opened);
  }
  ~LegacyPlatform() { RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str()); }
  std::string key;
};

struct ConsoleSearch {
  std::string title;
  HWND found = nullptr;
};

inline BOOL CALLBACK FindTitled(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<ConsoleSearch*>(lParam);
  char text[256];
  if (GetWindowTextA(window, text, sizeof text) > 0 && search->title == text) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Running the example's main class (com.tamo.ui.TamoLauncher) on the test
// runtime: its script is what main does.
struct Application {
  std::string directory;
  Settings settings;
};

inline Application MakeApplication(const char* name, const std::string& script) {
  Application application{MakeCaseDirectory(name), {}};
  const std::string& directory = application.directory;
  WriteBytes(directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.class", "");
  WriteBytes(directory + "\\classes\\com\\tamo\\ui\\TamoLauncher.script", script);
  application.settings = {{config_id::kJvmSearchOrder, "0"},
                          {config_id::kJvmPath, TestRuntimePath()},
                          {config_id::kJvmOptions, ""},
                          {config_id::kClassPath, directory + "\\classes"},
                          {config_id::kAppOptions, ""},
                          {config_id::kStaticOptions, ""},
                          {config_id::kStdOutMode, "1"},
                          {config_id::kStdErrMode, "1"},
                          {config_id::kStdOutFile, directory + "\\out.log"},
                          {config_id::kStdErrFile, directory + "\\err.log"}};
  return application;
}

inline void Set(Application& application, unsigned id, const std::string& text) {
  for (auto& entry : application.settings) {
    if (entry.first == id) {
      entry.second = text;
      return;
    }
  }
  application.settings.push_back({id, text});
}

inline Outcome RunApplication(const Application& application, std::vector<std::wstring> arguments = {}) {
  return RunLauncher(Launcher(MakeLauncher(application.directory, application.settings), std::move(arguments)));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

inline std::string ArgumentLines(const std::vector<std::string>& values) {
  std::string lines;
  for (std::size_t i = 0; i < values.size(); ++i) lines += "arg[" + std::to_string(i) + "]=" + values[i] + "\r\n";
  return lines;
}
