#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/discovery_rules.h"

// The details the launcher adds to two of its failures, so that a user or a
// support desk can see what went wrong: how the search for a Java runtime
// went when it found none, and which class path the VM was given when the
// main class was not found. Lines are separated by CR LF.

// Why the search passed over something it looked at.
enum class SearchSkip : std::uint8_t {
  kFileMissing,   // subject: a jvm.dll path that cannot be opened for reading
  kOtherMachine,  // subject: a jvm.dll path; machine: its PE machine field
  kPathTooLong,   // subject: a jvm.dll path longer than the launcher takes
  kTooOld,        // subject: a registry key; detail: the version it names
  kNotAVersion,   // subject: a registry key; detail: its name
  kNoHome,        // subject: a registry key; detail: the values it lacks ("JavaHome")
  kNotSet,        // subject: an environment variable
  kTooNew,        // subject: a registry key or a jvm.dll path; detail: its version (jvm-max-version)
  kNotModular,    // subject: a registry key or a jvm.dll path; detail: its version, before 9 (main-module)
};

// What one run of the search looked at, in order. Recording is cheap (one
// entry per step, one per candidate passed over); the text is made only when
// the search failed.
class SearchReport {
 public:
  // A search step ('0' to '8') starts; other characters are not steps.
  void BeginStep(char step);
  // Something passed over; the same thing passed over again in one step is
  // recorded once.
  void Skip(SearchSkip reason, std::string_view subject, std::string_view detail = {},
            std::uint16_t machine = 0);
  // The runtime the search took, of this launcher's width (for the
  // troubleshooting log).
  void Take(std::string_view path);

  // The report: a line naming the search order, the lowest version (and the
  // newest, when maxVersion is set) and this launcher's width, then each step
  // tried with what it looks at, and below it each thing passed over and why
  // ("nothing found" when there was none).
  std::string Format(std::string_view searchOrder, JavaVersion required, std::uint16_t ownMachine,
                     std::string_view maxVersion = {}) const;

 private:
  struct Entry {
    bool isStep;
    bool taken;
    char step;
    SearchSkip reason;
    std::uint16_t machine;
    std::string subject;
    std::string detail;
  };
  std::vector<Entry> entries_;
};

// What search step's digit looks at; null for a character that is no step.
const char* SearchStepDescription(char step);

// "1.6", "9", "17", "11.0" style: the form users know the version by.
std::string FormatJavaVersion(JavaVersion version);

// "32-bit" (x86), "64-bit" (x86-64), or "machine 0x01C4" for another one.
std::string MachineWidth(std::uint16_t machine);

// The value of the last "-Djava.class.path=" option in a VM option text (as
// the launcher splits it), or nothing when there is none.
std::string ClassPathOfOptions(const char* options);

// Tells whether a class-path entry exists.
using PathExists = bool (*)(const char* path);

// A class-path entry as the VM resolved it when the directory current at its
// creation was base: a relative entry joined to base, one relative to the
// drive's root joined to base's drive; an absolute entry, one on another
// drive, or any entry with an empty base, unchanged.
std::string ResolveAgainst(std::string_view base, const std::string& entry);

// "Class path given to the Java VM:" and one line per ';'-separated entry,
// those that do not exist (resolved against base, the directory current when
// the VM was created) marked; a line saying so when there is none.
std::string FormatClassPathReport(const std::string& classPath, std::string_view base, PathExists exists);
