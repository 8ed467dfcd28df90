#pragma once

#include "base/windows_api.h"

#include <cstddef>
#include <string>

// Runs the steps of launcherConfig.jvmSearchOrder from the left until one
// finds a jvm.dll that exists, is new enough and fits this process's
// processor; its path goes into result (size bytes). False when none did,
// with the search's report in report: each step tried and each candidate
// passed over with the reason. Nothing is shown either way, except step '5''s
// notice of the path it tries.
//   '0' the configured jvmPath entries
//   '1' registered runtime environments (JavaSoft, IBM, JRockit)
//   '2' JavaSoft development kits (jre\bin\client), then JRockit (jre\bin\jrockit)
//   '3' JavaSoft development kits (jre\bin\server)
//   '4' JavaSoft and IBM development kits (jre\bin\classic)
//   '5' JAVA_HOME\jre\bin\client\jvm.dll, shown to the user first
//   '6' JavaSoft's keys of Java 9 and later: JDK, then JRE
//   '7' the keys of OpenJDK distributions: Eclipse Adoptium, AdoptOpenJDK,
//       Microsoft, Azul Zulu
//   '8' JAVA_HOME in both layouts: bin\server, bin\client, jre\bin\server,
//       jre\bin\client
// Other characters are skipped.
[[nodiscard]] bool TryFindJavaRuntime(char* result, std::size_t size, std::string* report);

// Reads a string value (REG_SZ, or REG_EXPAND_SZ left unexpanded) of a key
// under root into buffer, always terminated. False when the key does not
// open, or the value is missing, of another type or does not fit.
[[nodiscard]] bool TryReadRegistryString(HKEY root, const char* subkey, const char* valueName, char* buffer,
                                         DWORD size);
