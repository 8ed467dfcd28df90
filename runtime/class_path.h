#pragma once

#include <string>

#include "base/text_buffer.h"

// The class-path option of the Java VM. BuildClassPathOption, ExpandDirectory
// and ExpandVariables talk to Windows (class_path_win.cpp); the rest is plain
// text work (class_path.cpp).

// Appends to launcherConfig.jvmOptions one quoted "-Djava.class.path=" option
// listing every classPath entry, each existing directory followed by every
// ".jar"/".zip" file below it, and for a modular start the module options
// (AppendModuleOptions), then expands every %NAME% reference of the whole
// option text. classPath is cut in place and is of no use afterwards.
// False when a directory could not be listed; jvmOptions is then unchanged.
[[nodiscard]] bool BuildClassPathOption();

// Appends "directory\name;" to entries for every archive below directory,
// depth-first in the file system's listing order. A trailing separator of
// directory is removed in place. False when a listing failed.
[[nodiscard]] bool ExpandDirectory(TextBuffer* entries, char* directory);

// text with every %NAME% replaced by the environment's value, %JAVA_HOME% by
// the JavaHome of the registry version found. The result is malloc'ed; release with free.
[[nodiscard]] char* ExpandVariables(const char* text);

// Portable helpers.

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = const char* (*)(const char* name);

// The expansion itself: JAVA_HOME (exact case) stands for javaHome, other
// names are looked up with lookup and inserted through AppendUnquoted; an
// unset name gives nothing, '%' never reaches the result, and a final
// unmatched '%' only disappears. The result is malloc'ed.
[[nodiscard]] char* ExpandReferences(const char* text, const char* javaHome, EnvironmentLookup lookup);

// Appends value without one leading and one trailing double quote, so a
// quoted environment value stays inside the option's own quotes. A null
// value appends nothing.
void AppendUnquoted(TextBuffer* buffer, const char* value);

// True when the name's last four characters are ".jar" or ".zip", in any case.
bool IsArchiveFileName(const char* name);

// Removes one trailing '\', or else one trailing '/'.
void RemoveTrailingSeparator(char* directory);

// The listing pattern of a directory: "*.*" for ".", else "directory\*.*".
std::string SearchPattern(const char* directory);

// When entries (each followed by ';') is not empty, appends to options a
// space and the quoted "-Djava.class.path=" option with the entries, without
// the final ';'.
void AppendClassPathOption(TextBuffer* options, const TextBuffer& entries);

// When mainModule ("module" or "module/main.Class") is not empty, appends to
// options what the VM takes for `java -m`: the quoted "--module-path=" option
// with modulePath as it is (a directory on it stands for every module in it,
// so nothing is listed), when not empty, and the quoted
// "-Djdk.module.main=" option naming the root module, without its class.
void AppendModuleOptions(TextBuffer* options, const char* modulePath, const char* mainModule);
