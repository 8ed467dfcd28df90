#pragma once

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

// Machine field of a PE image's file header (0x014C for x86, 0x8664 for
// x86-64), or 0 when the file cannot be read or is no PE image.
std::uint16_t ReadPeMachine(const char* path);

// True only for a readable PE image made for another machine than
// ownMachine: such a library can never load in this process. Anything else
// is left for the loader to judge.
bool IsBuiltForOtherMachine(const char* path, std::uint16_t ownMachine);
