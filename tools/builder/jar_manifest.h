#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The manifest of the jar that holds the main class, turned into the options
// `java -jar` would have given a Java 9 or later VM for it.

struct ManifestAttribute {
  std::string name;   // as written; names compare without regard to case
  std::string value;  // continuation lines joined
};

// The attributes of a manifest's main section (up to its first empty line):
// lines end in CR LF, LF or CR; a line that starts with one space continues
// the line before it, without that space. False, with `problem` ("line 3 is
// not \"Name: value\""), for a line that is neither. Portable: fuzzed.
bool ParseManifestMainSection(std::string_view text, std::vector<ManifestAttribute>* attributes,
                              std::string* problem);

// What a manifest's main section asks of the VM.
struct ManifestOptions {
  std::vector<std::string> options;     // "--add-opens=java.base/java.lang=ALL-UNNAMED", in order
  std::vector<std::string> notApplied;  // "Launcher-Agent-Class a.Agent is not applied: ..."
};
ManifestOptions OptionsFromManifest(const std::vector<ManifestAttribute>& attributes);

// `options` (one text, split like a command line) followed by those of
// `added` it does not hold yet, separated by spaces.
std::string AppendOptions(const std::string& options, const std::vector<std::string>& added);

// "a.b.Main" -> "a/b/Main.class".
std::string ClassEntryName(std::string_view className);

// The largest manifest the builder inflates.
inline constexpr std::size_t kLargestJarManifest = std::size_t{1} << 20;

// A jar's META-INF/MANIFEST.MF when its directory holds `classEntry`;
// nothing when the file is no readable zip archive or does not hold it; ""
// when it holds the class but no manifest. Throws BuildError naming the jar
// when the manifest cannot be read whole: encrypted, neither stored nor
// deflated, damaged, or larger than kLargestJarManifest.
std::optional<std::string> ReadManifestIfHolds(const std::filesystem::path& jar, const std::string& classEntry);
