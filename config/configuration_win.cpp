#include "config/configuration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/allocation.h"
#include "base/path_list.h"
#include "base/process.h"
#include "base/wide_text.h"
#include "config/config_values.h"
#include "config/resource_ids.h"
#include "config/scramble.h"

namespace {

union LastingConfig {
  LastingConfig() : config() {}
  ~LastingConfig() {}
  LauncherConfig config;
};

LastingConfig lastingConfig;

}  // namespace

LauncherConfig& launcherConfig = lastingConfig.config;

namespace {

constexpr int kConfigStringStep = 1024;
constexpr char kIniSection[] = "Application Configuration";
// INI values are cut at 1023 UTF-16 units; read in bytes of any ANSI code
// page (up to 3 a unit in UTF-8).
constexpr std::size_t kIniValueUnits = 1023;
constexpr DWORD kIniValueSize = kIniValueUnits * 3 + 1;

struct TextSetting {
  UINT id;
  std::string LauncherConfig::*field;
};

struct FlagSetting {
  UINT id;
  bool LauncherConfig::*field;
};

struct NumberSetting {
  UINT id;
  std::int32_t LauncherConfig::*field;
};

// The settings of config/settings.def by how they are stored; main-class,
// jni-version and priority are read by hand here, argument-rules by WinMain
// before the configuration.
#define VT_STORE_Text(text, flag, number) text
#define VT_STORE_Flag(text, flag, number) flag
#define VT_STORE_Number(text, flag, number) number
#define VT_STORE_Hand(text, flag, number)
#define VT_STORE_Subsystem(text, flag, number)
#define VT_STORE_Resource(text, flag, number)
#define VT_STORE_Version(text, flag, number)
#define VT_STORE_Manifest(text, flag, number)
#define VT_STORE_Builder(text, flag, number)
#define VT_ID_Id(name, number) config_id::k##name
#define VT_ROW(id, field) {VT_ID_##id, &LauncherConfig::field},

#define VT_SETTING(table, key, id, kind, defaultValue, check, store, field, description) \
  VT_STORE_##store(VT_ROW(id, field), , )
constexpr TextSetting kTexts[] = {
#include "config/settings.def"
};
#define VT_SETTING(table, key, id, kind, defaultValue, check, store, field, description) \
  VT_STORE_##store(, VT_ROW(id, field), )
constexpr FlagSetting kFlags[] = {
#include "config/settings.def"
};
#define VT_SETTING(table, key, id, kind, defaultValue, check, store, field, description) \
  VT_STORE_##store(, , VT_ROW(id, field))
constexpr NumberSetting kNumbers[] = {
#include "config/settings.def"
};

// The priority setting's values 0 to 5.
constexpr DWORD kPriorityClasses[] = {
    REALTIME_PRIORITY_CLASS,     HIGH_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS,
    NORMAL_PRIORITY_CLASS,       BELOW_NORMAL_PRIORITY_CLASS, IDLE_PRIORITY_CLASS,
};

// Row of kPriorityClasses, compared unsigned so that negative indexes are out
// of range; any other value leaves the priority alone.
void ApplyPriority(std::int32_t index) {
  if (static_cast<std::uint32_t>(index) < std::size(kPriorityClasses)) {
    SetPriorityClass(GetCurrentProcess(), kPriorityClasses[index]);
  }
}

// Reads one key of the INI file; empty when missing or empty.
std::string ReadIniValue(const char* key, const std::string& iniPath) {
  char value[kIniValueSize];
  GetPrivateProfileStringA(kIniSection, key, "", value, kIniValueSize, iniPath.c_str());
  std::string text = value;
  text.resize(PrefixOfUnits(text, kIniValueUnits, AnsiCodePageIsUtf8()));
  return text;
}

// The user's overrides. A missing or unreadable file, a missing key and an
// empty value change nothing.
void ApplyIniFile() {
  std::FILE* probe = std::fopen(launcherConfig.iniFileName.c_str(), "r");
  if (probe == nullptr) return;
  std::fclose(probe);
  launcherConfig.iniFileRead = true;

  // The profile functions look for bare names in the Windows directory, so
  // the file is named by its full path in the current directory.
  char directory[kPathBufferSize];
  if (!TryReadCurrentDirectory(directory)) return;
  std::string iniPath = std::string(directory) + "\\" + launcherConfig.iniFileName;

  auto replace = [&](const char* key, std::string& field) {
    std::string value = ReadIniValue(key, iniPath);
    if (value.empty()) return false;
    field = std::move(value);
    return true;
  };
  replace("JvmOptions", launcherConfig.jvmOptions);
  replace("AppOptions", launcherConfig.appOptions);
  replace("StaticOptions", launcherConfig.staticOptions);
  replace("LogFile", launcherConfig.logFile);
  if (replace("StdOutFile", launcherConfig.stdOutFile)) launcherConfig.stdOutMode = 1;
  if (replace("StdErrFile", launcherConfig.stdErrFile)) launcherConfig.stdErrMode = 1;
  // Last, so that a console overrides the file modes set just above.
  std::string showConsole = ReadIniValue("ShowConsole", iniPath);
  if (!showConsole.empty()) {
    launcherConfig.showConsole = showConsole == "1";
    if (launcherConfig.showConsole) {
      launcherConfig.stdOutMode = 0;
      launcherConfig.stdErrMode = 0;
    }
  }
}

}  // namespace

std::string LoadConfigString(HMODULE module, UINT id) {
  int size = kConfigStringStep;
  auto buffer = AllocateZeroedArray<char>(static_cast<std::size_t>(size));
  // LoadStringA cuts a long entry to fit; a result that fills the buffer may
  // have been cut, so the buffer grows until the entry fits with room to spare.
  while (LoadStringA(module, id, buffer.get(), size) >= size - 1) {
    size += kConfigStringStep;
    buffer.reset(static_cast<char*>(Reallocate(buffer.release(), static_cast<std::size_t>(size))));
  }
  return std::strcmp(buffer.get(), "<null>") == 0 ? std::string() : std::string(buffer.get());
}

void ExtendPath() {
  // Read and written through the wide functions, sized by a first call: in
  // UTF-8 a value of 32,767 UTF-16 units takes up to three times as many
  // bytes, and the ANSI function cannot be trusted with that (Wine returns
  // the size in units and then silently cuts the value to it). A value that
  // cannot be read, or changed size between the calls, is left as it is; an
  // unset or empty PATH gets the runtime's directories alone.
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  DWORD error = GetLastError();
  if (size == 0 && error != ERROR_ENVVAR_NOT_FOUND && error != ERROR_SUCCESS) return;
  if (size > kMaxEnvironmentValue + 1) return;
  // The value, a ';' and the directories, in UTF-16 units.
  auto memory = AllocateZeroedArray<wchar_t>(kMaxEnvironmentValue + 2);
  wchar_t* path = memory.get();
  std::size_t length = 0;
  if (size > 1) {
    DWORD read = GetEnvironmentVariableW(L"PATH", path, size);
    length = read < size ? read : 0;
  }
  if (size <= 1 || length != 0) {
    if (length != 0 && path[length - 1] != L';') path[length++] = L';';
    // The directories, counted in UTF-16 units against the room left.
    std::string added;
    if (length < kMaxEnvironmentValue) {
      AppendRuntimeDirectories(added, launcherConfig.jvmPath, AnsiCodePageIsUtf8(), kMaxEnvironmentValue - length);
    }
    WideText directories(added);
    // A PATH that ends with them already (a restarted copy inherits its
    // parent's) is left as it is.
    std::size_t count = directories.size();
    bool present = count != 0 && length >= count && (length == count || path[length - count - 1] == L';');
    for (std::size_t i = 0; present && i < count; ++i) present = path[length - count + i] == directories.c_str()[i];
    if (count != 0 && !present && length + count <= kMaxEnvironmentValue) {
      for (std::size_t i = 0; i < directories.size(); ++i) path[length + i] = directories.c_str()[i];
      SetEnvironmentVariableW(L"PATH", path);
    }
  }
}

void LoadConfiguration() {
  LauncherConfig& config = launcherConfig;

  config.mainClassScrambled = LoadConfigString(nullptr, config_id::kMainClass);
  config.mainClass = DescrambleText(config.mainClassScrambled.c_str());

  for (const TextSetting& setting : kTexts) config.*setting.field = LoadConfigString(nullptr, setting.id);
  for (const FlagSetting& setting : kFlags) config.*setting.field = ParseFlag(LoadConfigString(nullptr, setting.id));
  for (const NumberSetting& setting : kNumbers) config.*setting.field = ParseNumber(LoadConfigString(nullptr, setting.id));

  ApplyPriority(ParseNumber(LoadConfigString(nullptr, config_id::kPriority)));

  config.jniVersionText = LoadConfigString(nullptr, config_id::kJniVersion);
  config.jniVersion = ParseHexadecimal(config.jniVersionText);

  for (char& c : config.mainClass) {
    if (c == '.') c = '/';
  }

  if (!config.iniFileName.empty()) ApplyIniFile();
  if (!config.jvmPath.empty()) ExtendPath();
}
