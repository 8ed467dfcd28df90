#pragma once

#include <cstddef>
#include <cstdint>

// The plain rules of runtime discovery: which installed versions are new
// enough, and which runtime libraries this launcher's processor can load.

// A Java version as the runtimes name themselves: "1.x…" before Java 9
// (major 1, minor x), then the feature number first ("9", "11.0.2",
// "17.0.9.9-hotspot": major 9, 11, 17; minor the number after the first dot).
struct JavaVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
};

// False when the text does not start with a number.
[[nodiscard]] bool TryParseJavaVersion(const char* text, JavaVersion* version);

// The lowest acceptable version from the hexadecimal JNI version text:
// 0x00010006 is 1.6, 0x00110000 is 17. Empty or not hexadecimal: 0.0, which
// every version passes.
JavaVersion RequiredJavaVersion(const char* jniVersionText);

// True when the candidate parses and is at least the required version.
// Versions compare by major, then minor, so every newer runtime passes
// (2.0 and 9 against 1.6) and every older one fails (11 against 17).
bool IsJavaVersionAcceptable(const char* candidate, const char* jniVersionText);

// The newest version the application takes, from jvm-max-version. Only the
// numbers written are compared: "17" takes every 17.x, "11.0" takes 11.0.x
// but not 11.1, "1.8" takes 1.8.0_392 but not 9. An unknown version (major
// 0) and an empty or unreadable maximum are never above it.
bool IsAboveMaxVersion(JavaVersion version, const char* maxVersionText);

// 9 and later: "1.x" versions are Java x, older than 9. Unknown (major 0) is not.
inline bool IsJava9OrLater(JavaVersion version) { return version.major >= 9; }

// A runtime's own statement of its version: JAVA_VERSION in the "release"
// file of its home. text holds the value as written (cut to fit).
constexpr std::size_t kReleaseVersionTextSize = 32;
struct ReleaseVersion {
  JavaVersion version;
  char text[kReleaseVersionTextSize];
};

// Reads JAVA_VERSION="17.0.9" (quoted or not, LF or CR LF lines) from the
// size bytes of a release file, which need no terminator. False when the key
// is missing or its value does not start with a number.
[[nodiscard]] bool TryParseReleaseFile(const char* data, std::size_t size, ReleaseVersion* release);

// Only the file's start is read: JAVA_VERSION comes among its first lines.
constexpr std::size_t kReleaseFileReadLimit = 4096;

// The release file of the runtime whose library is libraryPath, laid out as
// HOME\bin\server\jvm.dll (or client, '\\' or '/'): HOME\release,
// and when HOME is a "jre" folder, then the release file of the folder
// above it. False when the library lies in no such layout or neither file
// names a version.
[[nodiscard]] bool TryReadRuntimeRelease(const char* libraryPath, ReleaseVersion* release);

// Machine field of a PE image's file header (0x014C for x86, 0x8664 for
// x86-64), or 0 when the file cannot be read or is no PE image.
std::uint16_t ReadPeMachine(const char* path);

// True only for a readable PE image made for another machine than
// ownMachine: such a library can never load in this process. Anything else
// is left for the loader to judge.
bool IsBuiltForOtherMachine(const char* path, std::uint16_t ownMachine);
