#include "runtime/discovery.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/command_line.h"
#include "base/file_tests.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unique_handle.h"
#include "config/configuration.h"
#include "runtime/discovery_rules.h"
#include "runtime/failure_reports.h"
#include "runtime/java_runtime.h"
#include "ui/messages.h"

namespace {

// A 32-bit launcher reads the registry's 32-bit view and can load only x86
// libraries; a 64-bit one the 64-bit view and x86-64 libraries.
#ifdef _WIN64
constexpr std::uint16_t kOwnMachine = IMAGE_FILE_MACHINE_AMD64;
#else
constexpr std::uint16_t kOwnMachine = IMAGE_FILE_MACHINE_I386;
#endif

constexpr std::size_t kNameSize = 256;
constexpr std::size_t kKeyNameSize = 255 * 3 + 1;
constexpr DWORD kHomeSize = sizeof javaRuntime.registryJavaHome;

// Where the library lies below a home directory of Java 9 and later, whose
// development kits have no jre folder; then the older layout.
constexpr const char* kModernSubpaths[] = {"bin\\server\\jvm.dll", "bin\\client\\jvm.dll"};
constexpr const char* kAnyLayoutSubpaths[] = {"bin\\server\\jvm.dll", "bin\\client\\jvm.dll",
                                              "jre\\bin\\server\\jvm.dll", "jre\\bin\\client\\jvm.dll"};

// Registry roots of runtimes that do not follow the older JavaSoft layout.
// Each subkey below key names a version (after versionPrefix); the home
// directory is the value homeValue of subkey + homeSuffix.
struct ModernRegistryRoot {
  const char* key;
  const char* versionPrefix;
  const char* homeSuffix;
  const char* homeValue;
  bool hasCurrentVersion;  // the JavaSoft layout: "CurrentVersion" and "RuntimeLib" too
};

constexpr ModernRegistryRoot kJavaSoftModernRoots[] = {
    {"Software\\JavaSoft\\JDK", "", "", "JavaHome", true},
    {"Software\\JavaSoft\\JRE", "", "", "JavaHome", true},
};

// Installers that write "<key>\<version>\hotspot\MSI" with the home in
// "Path" (a trailing backslash included), and Azul's "zulu-<major>" keys
// with "InstallationPath".
constexpr ModernRegistryRoot kDistributionRoots[] = {
    {"Software\\Eclipse Adoptium\\JDK", "", "\\hotspot\\MSI", "Path", false},
    {"Software\\Eclipse Adoptium\\JRE", "", "\\hotspot\\MSI", "Path", false},
    {"Software\\Eclipse Foundation\\JDK", "", "\\hotspot\\MSI", "Path", false},
    {"Software\\AdoptOpenJDK\\JDK", "", "\\hotspot\\MSI", "Path", false},
    {"Software\\AdoptOpenJDK\\JRE", "", "\\hotspot\\MSI", "Path", false},
    {"Software\\Microsoft\\JDK", "", "\\hotspot\\MSI", "Path", false},
    {"Software\\Azul Systems\\Zulu", "zulu-", "", "InstallationPath", false},
};

// The older registry layouts, by the index the search steps use.
constexpr const char* kRuntimeRegistryKeys[] = {
    "Software\\JavaSoft\\Java Runtime Environment",
    "Software\\IBM\\Java2 Runtime Environment",
    "Software\\JRockit\\Java Runtime Environment",
    "Software\\JavaSoft\\Java Development Kit",
    "Software\\IBM\\Java Development Kit",
    "Software\\JRockit\\Java Development Kit",
};

// Where a development kit's library lies below the JavaHome of its registry
// version, for the search step running now; null for runtime environments.
const char* jdkRuntimeSubpath = nullptr;

// What the search running now passed over, for its report when it finds
// nothing. Set by TryFindJavaRuntime for its run, on the main thread.
SearchReport* searchReport = nullptr;

// The version of the registry key whose runtime the search tries now; major
// 0 in the steps that look at paths, where the runtime's release file tells.
ReleaseVersion keyVersion;

// The version of the runtime taken and where it was read, for the log.
ReleaseVersion takenVersion;
const char* takenVersionSource = nullptr;

void NoteSkipped(SearchSkip reason, std::string_view subject, std::string_view detail = {},
                 std::uint16_t machine = 0) {
  if (searchReport != nullptr) searchReport->Skip(reason, subject, detail, machine);
}

std::string RegistryKeyName(const std::string& path) { return "HKLM\\" + path; }

// Notes why a version (text, parsed as version) is passed over: older than
// jni-version asks, newer than jvm-max-version, or before 9 for a modular
// application.
bool IsVersionAllowed(std::string_view subject, const char* text, JavaVersion version) {
  const LauncherConfig& config = launcherConfig;
  SearchSkip reason;
  if (!IsJavaVersionAcceptable(text, config.jniVersionText.c_str())) {
    reason = SearchSkip::kTooOld;
  } else if (IsAboveMaxVersion(version, config.jvmMaxVersion.c_str())) {
    reason = SearchSkip::kTooNew;
  } else if (!config.mainModule.empty() && version.major != 0 && !IsJava9OrLater(version)) {
    reason = SearchSkip::kNotModular;
  } else {
    return true;
  }
  NoteSkipped(reason, subject, text);
  return false;
}

// Notes why a registry version is passed over: not a version, or not
// allowed. An accepted one becomes keyVersion.
bool IsAcceptableVersion(const std::string& keyPath, const char* version) {
  ReleaseVersion named = {};
  if (!TryParseJavaVersion(version, &named.version)) {
    NoteSkipped(SearchSkip::kNotAVersion, RegistryKeyName(keyPath), version);
    return false;
  }
  if (!IsVersionAllowed(RegistryKeyName(keyPath), version, named.version)) return false;
  std::size_t length = std::strlen(version);
  std::memcpy(named.text, version, length < sizeof named.text ? length : sizeof named.text - 1);
  keyVersion = named;
  return true;
}

// A candidate is usable when it can be opened for reading and is not an
// image for the other processor, which could never load here.
bool IsUsableRuntime(const char* path) {
  if (IsFileMissing(path)) {
    NoteSkipped(SearchSkip::kFileMissing, path);
    return false;
  }
  std::uint16_t machine = ReadPeMachine(path);
  if (machine != 0 && machine != kOwnMachine) {
    NoteSkipped(SearchSkip::kOtherMachine, path, {}, machine);
    return false;
  }
  ReleaseVersion version = keyVersion;
  const char* source = "registry";
  if (version.version.major == 0) {
    source = TryReadRuntimeRelease(path, &version) ? "release file" : nullptr;
    if (source != nullptr && !IsVersionAllowed(path, version.text, version.version)) return false;
  }
  takenVersion = version;
  takenVersionSource = source;
  return true;
}

// Copies a usable candidate into result; one too long for it, or for the
// system's path limit in UTF-16 units, is skipped.
bool TakeIfUsable(const std::string& candidate, char* result, std::size_t size) {
  if (candidate.size() >= size || AnsiTextUnits(candidate) >= MAX_PATH) {
    NoteSkipped(SearchSkip::kPathTooLong, candidate);
    return false;
  }
  if (!IsUsableRuntime(candidate.c_str())) return false;
  std::memcpy(result, candidate.c_str(), candidate.size() + 1);
  return true;
}

std::string JoinPath(const char* directory, const char* tail) {
  std::string path = directory;
  path += '\\';
  path += tail;
  return path;
}

[[nodiscard]] bool TryConfiguredRuntimePaths(char* result, std::size_t size) {
  std::string& jvmPath = launcherConfig.jvmPath;
  if (jvmPath.empty()) return false;
  bool found = false;
  char* cursor = nullptr;
  for (char* entry = NextToken(jvmPath.data(), ";", &cursor); entry != nullptr;
       entry = NextToken(jvmPath.data(), ";", &cursor)) {
    if (TakeIfUsable(entry, result, size)) {
      found = true;
      break;
    }
  }
  // The list was cut in place: from now on only its first entry remains,
  // and that is what the registry steps join to a home directory.
  jvmPath.resize(std::strlen(jvmPath.c_str()));
  return found;
}

// One registered version of the older layout: "RuntimeLib", else "JavaHome"
// joined with jvmPath, then with jdkRuntimeSubpath.
[[nodiscard]] bool TryRuntimeVersion(const char* keyPath, const char* version, char* result, std::size_t size) {
  std::string versionPath = std::string(keyPath) + '\\' + version;
  if (!IsAcceptableVersion(versionPath, version)) return false;
  char* home = javaRuntime.registryJavaHome;
  home[0] = '\0';
  if (!TryReadRegistryString(HKEY_LOCAL_MACHINE, versionPath.c_str(), "JavaHome", home, kHomeSize)) home[0] = '\0';
  result[0] = '\0';
  bool runtimeLibRead =
      TryReadRegistryString(HKEY_LOCAL_MACHINE, versionPath.c_str(), "RuntimeLib", result, static_cast<DWORD>(size));
  if (runtimeLibRead && IsUsableRuntime(result)) return true;
  result[0] = '\0';
  if (home[0] == '\0') {
    // A RuntimeLib passed over has been told already.
    NoteSkipped(SearchSkip::kNoHome, RegistryKeyName(versionPath),
                runtimeLibRead ? "JavaHome" : "RuntimeLib or JavaHome");
    return false;
  }
  if (!launcherConfig.jvmPath.empty() && TakeIfUsable(JoinPath(home, launcherConfig.jvmPath.c_str()), result, size)) {
    return true;
  }
  const char* subpath = jdkRuntimeSubpath;
  return subpath != nullptr && TakeIfUsable(JoinPath(home, subpath), result, size);
}

// Runs tryVersion with "CurrentVersion" of key, then with every subkey name
// in the registry's order; the first that finds a runtime wins.
template <typename TryVersion>
[[nodiscard]] bool TrySearchVersions(const char* key, bool readCurrentVersion, TryVersion tryVersion) {
  char name[kNameSize];
  if (readCurrentVersion && TryReadRegistryString(HKEY_LOCAL_MACHINE, key, "CurrentVersion", name, sizeof name) &&
      tryVersion(name)) {
    return true;
  }
  UniqueKey versions;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, versions.put()) != ERROR_SUCCESS) return false;
  // Room for the longest key name, 255 UTF-16 units, in UTF-8; a name that
  // still does not fit is passed over, and the search goes on.
  char subkey[kKeyNameSize];
  for (DWORD index = 0;; ++index) {
    DWORD nameLength = sizeof subkey;
    LSTATUS status = RegEnumKeyExA(versions.get(), index, subkey, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return false;
    if (tryVersion(subkey)) return true;
  }
}

[[nodiscard]] bool TrySearchRuntimeRegistry(int firstIndex, int lastIndex, char* result, std::size_t size) {
  for (int index = firstIndex; index <= lastIndex; ++index) {
    const char* key = kRuntimeRegistryKeys[index];
    if (TrySearchVersions(key, true,
                          [&](const char* version) { return TryRuntimeVersion(key, version, result, size); })) {
      return true;
    }
  }
  return false;
}

[[nodiscard]] bool TryModernVersion(const ModernRegistryRoot& root, const char* name, char* result, std::size_t size) {
  std::size_t prefixLength = std::strlen(root.versionPrefix);
  if (std::strncmp(name, root.versionPrefix, prefixLength) != 0) return false;
  std::string versionPath = std::string(root.key) + '\\' + name + root.homeSuffix;
  if (!IsAcceptableVersion(std::string(root.key) + '\\' + name, name + prefixLength)) return false;
  char* home = javaRuntime.registryJavaHome;
  home[0] = '\0';
  if (!TryReadRegistryString(HKEY_LOCAL_MACHINE, versionPath.c_str(), root.homeValue, home, kHomeSize)) {
    home[0] = '\0';
  }
  // Installers write "Path" with a final backslash.
  std::size_t homeLength = std::strlen(home);
  if (homeLength > 0 && home[homeLength - 1] == '\\') home[homeLength - 1] = '\0';
  result[0] = '\0';
  bool runtimeLibRead =
      root.hasCurrentVersion &&
      TryReadRegistryString(HKEY_LOCAL_MACHINE, versionPath.c_str(), "RuntimeLib", result, static_cast<DWORD>(size));
  if (runtimeLibRead && IsUsableRuntime(result)) return true;
  result[0] = '\0';
  if (home[0] == '\0') {
    NoteSkipped(SearchSkip::kNoHome, RegistryKeyName(versionPath),
                root.hasCurrentVersion && !runtimeLibRead ? "RuntimeLib or JavaHome" : root.homeValue);
    return false;
  }
  for (const char* subpath : kModernSubpaths) {
    if (TakeIfUsable(JoinPath(home, subpath), result, size)) return true;
  }
  return false;
}

template <std::size_t count>
[[nodiscard]] bool TrySearchModernRegistry(const ModernRegistryRoot (&roots)[count], char* result, std::size_t size) {
  for (const ModernRegistryRoot& root : roots) {
    if (TrySearchVersions(root.key, root.hasCurrentVersion,
                          [&](const char* name) { return TryModernVersion(root, name, result, size); })) {
      return true;
    }
  }
  return false;
}

// JAVA_HOME without its double quotes; empty when unset.
std::string JavaHomeVariable() {
  const char* value = std::getenv("JAVA_HOME");
  std::string home;
  if (value == nullptr) return home;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p != '"') home += *p;
  }
  return home;
}

[[nodiscard]] bool TryJavaHome(char* result, std::size_t size) {
  if (std::getenv("JAVA_HOME") == nullptr) {
    NoteSkipped(SearchSkip::kNotSet, "JAVA_HOME");
    return false;
  }
  std::string candidate = JavaHomeVariable() + "\\jre\\bin\\client\\jvm.dll";
  ShowInfo("%s", candidate.c_str());
  return TakeIfUsable(candidate, result, size);
}

[[nodiscard]] bool TryModernJavaHome(char* result, std::size_t size) {
  std::string home = JavaHomeVariable();
  if (!home.empty() && home.back() == '\\') home.pop_back();
  if (home.empty()) {
    NoteSkipped(SearchSkip::kNotSet, "JAVA_HOME");
    return false;
  }
  for (const char* subpath : kAnyLayoutSubpaths) {
    if (TakeIfUsable(JoinPath(home.c_str(), subpath), result, size)) return true;
  }
  return false;
}

[[nodiscard]] bool TrySearchStep(char step, char* result, std::size_t size) {
  const char*& subpath = jdkRuntimeSubpath;
  keyVersion = {};
  switch (step) {
    case '0':
      return TryConfiguredRuntimePaths(result, size);
    case '1':
      return TrySearchRuntimeRegistry(0, 2, result, size);
    case '2':
      subpath = "jre\\bin\\client\\jvm.dll";
      if (TrySearchRuntimeRegistry(3, 3, result, size)) return true;
      subpath = "jre\\bin\\jrockit\\jvm.dll";
      return TrySearchRuntimeRegistry(5, 5, result, size);
    case '3':
      subpath = "jre\\bin\\server\\jvm.dll";
      return TrySearchRuntimeRegistry(3, 3, result, size);
    case '4':
      subpath = "jre\\bin\\classic\\jvm.dll";
      return TrySearchRuntimeRegistry(3, 4, result, size);
    case '5':
      return TryJavaHome(result, size);
    case '6':
      return TrySearchModernRegistry(kJavaSoftModernRoots, result, size);
    case '7':
      return TrySearchModernRegistry(kDistributionRoots, result, size);
    case '8':
      return TryModernJavaHome(result, size);
    default:
      return false;
  }
}

}  // namespace

bool TryReadRegistryString(HKEY root, const char* subkey, const char* valueName, char* buffer, DWORD size) {
  UniqueKey key;
  if (RegOpenKeyExA(root, subkey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD length = size;
  if (RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return false;
  }
  // A stored string need not end in a terminator.
  if (length > 0 && buffer[length - 1] == '\0') return true;
  if (length >= size) return false;
  buffer[length] = '\0';
  return true;
}

bool TryFindJavaRuntime(char* result, std::size_t size, std::string* report) {
  SearchReport steps;
  searchReport = &steps;
  bool found = false;
  for (char step : launcherConfig.jvmSearchOrder) {
    steps.BeginStep(step);
    if (TrySearchStep(step, result, size)) {
      found = true;
      break;
    }
  }
  searchReport = nullptr;
  if (found) steps.Take(result);
  if (!found || LogIsOn()) {
    *report = steps.Format(launcherConfig.jvmSearchOrder, RequiredJavaVersion(launcherConfig.jniVersionText.c_str()),
                           kOwnMachine, launcherConfig.jvmMaxVersion);
  }
  // Not found, the report becomes the message's details, which are logged.
  if (!found) return false;
  Log(report->c_str());
  javaRuntime.version = takenVersion.version;
  if (takenVersionSource != nullptr) {
    LogFormat("Java version: %s (%s)", takenVersion.text, takenVersionSource);
  } else {
    Log("Java version: unknown (no registry key or release file names it)");
  }
  return true;
}
