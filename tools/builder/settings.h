#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The builder's view of config/settings.def: every key of a configuration.

enum class Kind {
  kText,           // any text of the launcher's code page
  kFileName,       // a plain file name, no directories
  kFlag,           // boolean, stored "1" or "0"
  kSeconds,        // non-negative integer
  kPercent,        // integer from 0 to 100
  kChoice,         // one of a few names, or the stored number itself
  kMainClass,      // a Java class name, stored scrambled
  kJniVersion,     // "0x" and hexadecimal digits
  kSearchOrder,    // the runtime search steps 0..8, each at most once
  kJavaVersion,    // empty, or a Java version: numbers separated by dots
  kExitCodes,      // an array of 32-bit integers, stored "3,-1"
  kMessage,        // printf format with no argument
  kMessageArg,     // printf format with at most one %s
  kBuildFile,      // a file read when building
  kBuildFiles,     // a list of files read when building
  kVersionText,    // a string of the version resource
  kVersionNumber,  // one to four numbers separated by dots
  kManifestChoice, // a name of the manifest's settings
  kInstanceId,     // a folder's and a kernel object's name
  kAppUserModelId, // the shell's application identifier
  kMainModule,     // a Java module name, optionally "/" and a class name
};

// How a text value is checked.
enum class Check {
  kFree,              // any text
  kName,              // a name or option text: no control characters
  kBuildPath,         // a path read when building
  kExePath,           // read at run time, relative to the executable's directory
  kBackslashExePath,  // the same, cut at its backslashes by the launcher
  kWorkPath,          // read at run time, relative to the working directory
};

struct Choice {
  const char* name;
  const char* stored;
};

struct Setting {
  const char* table;  // "" for the top level
  const char* key;
  std::uint16_t id;   // string-table entry; 0: none
  Kind kind;
  std::vector<Choice> choices;
  const char* defaultValue;  // stored form; null: required, derived or no file
  Check check;
  const char* versionName;   // kVersionText, kVersionNumber: the version resource's string
  const char* description;   // one or more lines

  std::string FullKey() const;  // "splash.seconds"
};

// Every key, in the order a printed configuration lists them.
extern const std::vector<Setting> kSettings;

// The tables, in that order.
extern const std::vector<std::string_view> kTables;

// "table.key", or "key" at the top level.
std::string FullKey(std::string_view table, std::string_view key);

// The setting of `table` and `key`; null when there is none.
const Setting* FindSetting(std::string_view table, std::string_view key);
