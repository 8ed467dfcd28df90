#include "runtime/class_path.h"

#include "base/windows_api.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "archives/archive_resource.h"
#include "base/allocation.h"
#include "base/command_line.h"
#include "base/file_tests.h"
#include "base/process.h"
#include "base/unique_handle.h"
#include "base/wide_text.h"
#include "config/configuration.h"
#include "runtime/java_runtime.h"
#include "ui/messages.h"

bool ExpandDirectory(TextBuffer* entries, char* directory) {
  RemoveTrailingSeparator(directory);
  std::string pattern = SearchPattern(directory);
  if (AnsiTextUnits(pattern) > kMaxPathLength) {
    // Refused here rather than left to the ANSI conversion, which would
    // report the same error only on some systems.
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    ShowErrorWithReason(internal_error::kListDirectory);
    return false;
  }

  // The wide functions: the ANSI ones return a name in 260 bytes, too few
  // for a legal name in UTF-8 (255 UTF-16 units take up to 765 bytes).
  WIN32_FIND_DATAW found;
  UniqueFind search(FindFirstFileW(WideText(pattern).c_str(), &found));
  if (!search) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return true;  // empty
    ShowErrorWithReason(internal_error::kListDirectory);
    return false;
  }
  do {
    bool isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const wchar_t* foundName = found.cFileName;
    if (isDirectory && foundName[0] == L'.' &&
        (foundName[1] == L'\0' || (foundName[1] == L'.' && foundName[2] == L'\0'))) {
      continue;  // "." or ".."
    }
    // A name the code page cannot take at all is passed over: as an empty
    // name a directory would name its own parent again.
    std::string name = AnsiFromWide(found.cFileName);
    if (name.empty()) continue;
    if (isDirectory) {
      std::string child(directory);
      child += '\\';
      child += name;
      if (!ExpandDirectory(entries, child.data())) return false;
    } else if (IsArchiveFileName(name.c_str())) {
      AppendText(entries, directory);
      AppendText(entries, "\\");
      AppendText(entries, name.c_str());
      AppendText(entries, ";");
    }
  } while (FindNextFileW(search.get(), &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    ShowErrorWithReason(internal_error::kListNextEntry);
    return false;
  }
  return true;
}

namespace {

// Holds the value ProcessEnvironmentValue returned last.
std::string environmentValue;

// The process's own environment: the C runtime's copy behind getenv does not
// see what SetEnvironmentVariableA changed (the PATH extension among it). The
// value lives until the next call.
const char* ProcessEnvironmentValue(const char* name) {
  std::string& value = environmentValue;
  DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return nullptr;
  value.assign(size, '\0');
  DWORD length = GetEnvironmentVariableA(name, value.data(), size);
  if (length == 0 || length >= size) return nullptr;
  value.resize(length);
  return value.c_str();
}

}  // namespace

char* ExpandVariables(const char* text) {
  return ExpandReferences(text, javaRuntime.registryJavaHome, ProcessEnvironmentValue);
}

bool BuildClassPathOption() {
  TextBuffer options{};
  TextBuffer entries{};
  AppendText(&options, launcherConfig.jvmOptions.c_str());

  std::string& classPath = launcherConfig.classPath;
  if (!classPath.empty()) {
    char* cursor = nullptr;
    while (char* entry = NextToken(classPath.data(), ";", &cursor)) {
      // Every entry stays in the list, whether it exists or not.
      AppendText(&entries, entry);
      AppendText(&entries, ";");
      if (GetPathKind(entry) == PathKind::kDirectory && !ExpandDirectory(&entries, entry)) {
        FreeTextBuffer(&options);
        FreeTextBuffer(&entries);
        return false;
      }
    }
  }

  AppendClassPathOption(&options, entries);
  AppendModuleOptions(&options, launcherConfig.modulePath.c_str(), launcherConfig.mainModule.c_str());
  UniqueMemory<char> expanded(ExpandVariables(options.data != nullptr ? options.data : ""));
  launcherConfig.jvmOptions = expanded.get();
  FreeTextBuffer(&options);
  FreeTextBuffer(&entries);
  return true;
}
