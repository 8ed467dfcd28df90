#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Largest value of an environment variable in UTF-16 units, without its
// terminator.
inline constexpr std::size_t kMaxEnvironmentValue = 32766;

// Appends to pathValue (the current PATH text) every parent directory of
// runtimePath, deepest first, each followed by ';', with a ';' first when the
// text does not end in one. For C:\j\bin\jvm.dll that is C:\j\bin;C:\j;C:;.
// From the first directory that would take the text past limit UTF-16 units
// on, directories are left out whole, never cut. With `utf8` the texts are
// UTF-8 and counted as Utf16Length counts them; otherwise a byte is a unit.
void AppendRuntimeDirectories(std::string& pathValue, std::string_view runtimePath, bool utf8,
                              std::size_t limit = kMaxEnvironmentValue);

// Cuts a file's full path to the directory that holds it, in place: at its
// last backslash, which stays when it ends a drive's root ("X:\app.exe" gives
// "X:\", as "X:" alone names that drive's current directory, not its root).
// A path without a backslash is left as it is.
void CutToDirectory(char* path);
