// Reading a configuration file: its TOML checked key by key against the
// list of settings, into what a launcher carries.

#include "tools/builder/configuration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "archives/archive_resource.h"
#include "config/resource_ids.h"
#include "config/scramble.h"
#include "tools/builder/binary.h"
#include "tools/builder/build_error.h"
#include "tools/builder/cp1252.h"
#include "tools/builder/file_io.h"
#include "tools/builder/file_name_case.h"
#include "tools/builder/key_hints.h"
#include "tools/builder/pictures.h"
#include "tools/builder/settings.h"
#include "tools/builder/toml_workarounds.h"

namespace {

// Far beyond what any real one holds; a larger file is refused unread.
constexpr std::uint64_t kLargestConfiguration = std::uint64_t{16} << 20;
// ReadSplash and ReadIcon pass this 64 MiB limit to ReadWholeFile.
constexpr std::uint64_t kLargestPicture = std::uint64_t{64} << 20;

// Accepts ASCII letters, '_' and '$', and Windows-1252 bytes from 0xC0 up except 0xD7 and 0xF7. A
// fixed list of bytes below 0xC0 is also accepted.
bool IsJavaStart(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$') return true;
  // Windows-1252 letters.
  if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return true;
  return c == 0x83 || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F ||
         c == 0xAA || c == 0xB5 || c == 0xBA;
}

// Digits may follow the first character of a part but never start it.
bool IsJavaPart(unsigned char c) { return IsJavaStart(c) || (c >= '0' && c <= '9'); }

// The keywords, the literals true, false and null, and "_" are refused as any single dotted part.
// "com.int.Main" therefore fails.
const std::set<std::string_view> kJavaReserved = {
    "abstract", "assert",     "boolean",   "break",     "byte",      "case",     "catch",    "char",
    "class",    "const",      "continue",  "default",   "do",        "double",   "else",     "enum",
    "extends",  "final",      "finally",   "float",     "for",       "goto",     "if",       "implements",
    "import",   "instanceof", "int",       "interface", "long",      "native",   "new",      "package",
    "private",  "protected",  "public",    "return",    "short",     "static",   "strictfp", "super",
    "switch",   "synchronized", "this",    "throw",     "throws",    "transient", "try",     "void",
    "volatile", "while",      "true",      "false",     "null",      "_"};

// What a printf format of the launcher's messages may hold: "%%" and, when
// `arguments` is 1, one "%s". Empty when it is fine.
std::string FormatProblem(const std::string& text, int arguments) {
  // The text is scanned once. "%%" is skipped as a pair, and "%s" is counted only when one
  // argument is allowed. Any other '%', including a lone '%' at the end, fails. With arguments 1,
  // "50%% of %s" passes and "%s and %s" fails at the second %s.
  int found = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == 's' && arguments > 0) {
      ++i;
      if (++found > 1) return "has more than one %s";
      continue;
    }
    // This message is reached by a conversion other than %s, or by %s when no argument is allowed.
    return arguments > 0 ? "may hold only one %s (write %% for a percent sign)"
                         : "takes no argument: it may not hold % conversions (write %% for a percent sign)";
  }
  return {};
}

class ConfigurationReader {
 public:
  // Relative paths in the file resolve against the parent of `path`. For the path "main-class"
  // used by DefaultConfiguration, that parent is empty.
  explicit ConfigurationReader(const std::filesystem::path& path) : path_(path), directory_(path.parent_path()) {}

  // Text-level checks run first, then the TOML parse, then Check. Errors from each stage carry the
  // file name and a line.
  LauncherConfiguration Read() {
    std::vector<std::uint8_t> bytes = ReadWholeFile(path_, kLargestConfiguration, "a configuration file");
    std::string text(bytes.begin(), bytes.end());
    // The header check runs on the raw text, before any rewriting or parsing.
    if (int line = BadTableHeaderLine(text)) {
      throw BuildError(PathText(path_) + ":" + std::to_string(line) +
                       ": a table header must name a table (a bare key or a quoted one)");
    }
    // The file may not hold characters from kStandInBase to kStandInBase + kStandInCount - 1. The
    // first one found is reported with its line.
    if (StandInUse use = FindStandIn(text); use.line != 0) {
      char problem[160];
      std::snprintf(problem, sizeof problem,
                    ": holds U+%X, one of the private-use characters U+%X to U+%X, which a configuration cannot hold",
                    static_cast<unsigned>(use.character), static_cast<unsigned>(kStandInBase),
                    static_cast<unsigned>(kStandInBase + kStandInCount - 1));
      throw BuildError(PathText(path_) + ":" + std::to_string(use.line) + problem);
    }
    // The text is swapped with `false` before parsing, and RestoreAwkward undoes this on the
    // parsed tree. Messages built later are swapped back with `true`.
    text = SwapAwkward(text, false, nullptr);
    toml::table root;
    const std::string pathText = PathText(path_);
    // The reader tracks the line it has reached. A LibraryCheckError keeps its check and gains
    // that line, since it carries no position of its own.
    LineKeepingReader reader(text, pathText);
    try {
      // The parser reads through the reference; the reader stays here.
      root = toml::impl::do_parse(std::move(reader));
    } catch (const LibraryCheckError& error) {
      throw LibraryCheckError(pathText + ": the configuration cannot be read near line " +
                                  std::to_string(reader.Line()),
                              error.check);
    } catch (const toml::parse_error& error) {
      // A parse error reports the parser's own line and its description, swapped back, plus
      // whatever hint BackslashHint adds.
      throw BuildError(PathText(path_) + ":" + std::to_string(error.source().begin.line) + ": " +
                       SwapAwkward(error.description(), true, nullptr) +
                       BackslashHint(error.description()));
    }
    RestoreAwkward(root);
    try {
      // Keys in the tree keep their swapped form, so every BuildError from Check is swapped back
      // before it leaves.
      return Check(root);
    } catch (const BuildError& error) {
      // Keys are not swapped back in the tree; messages that name one are.
      throw BuildError(SwapAwkward(error.what(), true, nullptr));
    }
  }

  // The order of steps matters. Unknown keys are refused first. The code page must be set before
  // any text is converted. The string-table loop fills the values that the later checks,
  // NameAfterMainModule and ReadVersion read. ReadArchives must run before
  // WarnOfLongExtractionPaths, which uses its streamed files and stored names.
  LauncherConfiguration Check(toml::table& root) {
    // The configuration file itself is the first input file, ahead of the files it names.
    configuration_.inputFiles.push_back(path_);
    CheckKeys(root);
    // First: it decides which characters every text may hold.
    ReadCodePage(root);

    for (const Setting& s : kSettings) {
      // Settings with id 0 have no string-table slot; the Read* steps below handle them.
      if (s.id == 0) continue;  // read by hand below
      const toml::table* table = TableOf(root, s.table);
      const toml::node* node = table ? table->get(s.key) : nullptr;
      if (node == nullptr) {
        // A modular application may leave main-class out: it is named after
        // main-module below.
        if (s.id == config_id::kMainClass && root.get("main-module") != nullptr) continue;
        // A setting with no default must be present. The line reported is that of its table, or of
        // the root when the table is missing.
        if (s.defaultValue == nullptr) Fail(table ? table->source() : root.source(), s, "is required");
        // Absent settings take their default text, as the string table stores it.
        configuration_.strings[s.id] = s.defaultValue;
        continue;
      }
      CheckPathOrName(*node, s);
      // Convert checks the value's type and range and returns it in its stored form.
      configuration_.strings[s.id] = Convert(*node, s);
    }
    NameAfterMainModule(root);
    CheckService(root);
    CheckForwardMethod(root);
    ReadArchives(root);
    WarnOfLongExtractionPaths(root);
    ReadSplash(root);
    ReadIcon(root);
    ReadConsole(root);
    ReadApplyJarManifest(root);
    ReadVersion(root);
    ReadManifestSettings(root);
    // The configuration is moved out, so each reader yields its result once.
    return std::move(configuration_);
  }

 private:
  // Without main-class, the main module's class (or else the module's name)
  // names the application: the single-instance mutex and the extraction
  // folder. The launcher starts main-module's class, not this one.
  void NameAfterMainModule(const toml::table& root) {
    // The string-table slot is taken by reference so it can be written below. operator[] creates
    // it if it is missing.
    std::string& mainClass = configuration_.strings[config_id::kMainClass];
    if (root.get("main-class") != nullptr) return;
    const std::string& mainModule = configuration_.strings[config_id::kMainModule];
    if (mainModule.empty()) Fail(root.source(), "main-class", "is required (or a main-module)");
    std::size_t slash = mainModule.find('/');
    // "com.example.app/com.example.app.Main" gives "com.example.app.Main", and "com.example.app"
    // gives the module name itself. The result is scrambled, as every stored main class is.
    mainClass = ScrambleText(slash == std::string::npos ? mainModule : mainModule.substr(slash + 1));
  }

  [[noreturn]] void Fail(const toml::source_region& where, const std::string& key, const std::string& problem) const {
    // Every failure has the form "FILE:LINE: KEY: problem", with the line of the offending node.
    throw BuildError(PathText(path_) + ":" + std::to_string(where.begin.line) + ": " + key + ": " + problem);
  }
  [[noreturn]] void Fail(const toml::source_region& where, const Setting& s, const std::string& problem) const {
    Fail(where, s.FullKey(), problem);
  }

  static const toml::table* TableOf(const toml::table& root, std::string_view name) {
    if (name.empty()) return &root;
    // Returns null for a missing table. CheckKeys has already refused a table name bound to a
    // non-table.
    return root.get_as<toml::table>(name);
  }

  // Unknown keys and tables that are not tables are errors.
  void CheckKeys(const toml::table& root) {
    // Slot 0 holds the top-level keys, and slot i+1 holds the keys of kTables[i].
    std::vector<std::set<std::string, std::less<>>> known(kTables.size() + 1);
    auto slot = [](std::string_view table) -> std::size_t {
      for (std::size_t i = 0; i < kTables.size(); ++i) {
        if (table == kTables[i]) return i + 1;
      }
      return 0;
    };
    for (const Setting& s : kSettings) known[slot(s.table)].insert(s.key);
    for (const auto& [key, node] : root) {
      // A top-level name that is a known table is checked key by key inside. Any other name must
      // be a known top-level key.
      std::size_t table = slot(key.str());
      if (table != 0) {
        if (!node.is_table()) Fail(key.source(), std::string(key.str()), "must be a table ([" + std::string(key.str()) + "])");
        for (const auto& [inner, value] : *node.as_table()) {
          if (!known[table].count(inner.str())) {
            // UnknownKeyProblem receives every known set, so its message can draw on keys of other
            // tables.
            Fail(inner.source(), FullKey(key.str(), inner.str()), UnknownKeyProblem(known.data(), table, inner.str()));
          }
        }
      } else if (!known[0].count(key.str())) {
        Fail(key.source(), std::string(key.str()), UnknownKeyProblem(known.data(), 0, key.str()));
      }
    }
  }

  // Refuses control characters in paths and names, and warns of absolute
  // Linux paths among the paths the launcher reads on Windows.
  void CheckPathOrName(const toml::node& node, const Setting& s) {
    // Non-string values are skipped here. Convert or Text reports their type later.
    const auto* value = node.as_string();
    if (value == nullptr || s.check == Check::kFree) return;
    const std::string key = s.FullKey();
    // Only kBackslashExePath passes false to ControlCharacterProblem.
    std::string problem = ControlCharacterProblem(value->get(), s.check != Check::kBackslashExePath);
    if (!problem.empty()) Fail(node.source(), key, problem);
    // Only working-directory and executable paths get the Linux-path warning. `base` names where a
    // relative path would start.
    const char* base = s.check == Check::kWorkPath ? "the working directory"
                       : s.check == Check::kExePath || s.check == Check::kBackslashExePath ? "the executable's directory"
                                                                                          : nullptr;
    std::string found = base != nullptr ? LinuxAbsolutePath(value->get()) : std::string();
    if (found.empty()) return;
    // This is a warning only, and the build goes on.
    configuration_.warnings.push_back(PathText(path_) + ":" + std::to_string(node.source().begin.line) + ": " + key +
                                      ": warning: " + found +
                                      " is an absolute Linux path, but the launcher reads it on Windows at run time, "
                                      "where a relative path starts at " + base);
  }

  // The service's name and switches as the launcher and Windows use them:
  // each switch is compared whole with one command-line argument, the name
  // becomes a registry key, and the dependencies are a list with no gaps.
  void CheckService(const toml::table& root) {
    const toml::table* table = root.get_as<toml::table>("service");
    const toml::node* nameNode = table ? table->get("name") : nullptr;
    if (nameNode != nullptr) {
      // Reads the stored value from the string table, already converted to the launcher's code
      // page, rather than the TOML text.
      const std::string& name = configuration_.strings[config_id::kServiceName];
      const char* problem = nullptr;
      if (name.find_first_of("/\\") != std::string::npos) {
        problem = "may not hold / or \\, which Windows refuses in a service name";
      } else if (name.find('"') != std::string::npos) {
        problem = "may not hold a double quote";
      } else if (!name.empty() && (IsBlank(name.front()) || IsBlank(name.back()))) {
        problem = "may not start or end with a blank";
      } else if (Utf16Units(name) > 256) {
        problem = "is longer than 256 characters, the most Windows allows for a service name";
      }
      if (problem != nullptr) Fail(nameNode->source(), "service.name", problem);
    }
    struct Switch {
      const char* key;
      std::uint16_t id;
    };
    const Switch switches[] = {{"install-switch", config_id::kInstallSwitch},
                               {"uninstall-switch", config_id::kUninstallSwitch},
                               {"run-switch", config_id::kServiceRunSwitch}};
    for (std::size_t i = 0; i < 3; ++i) {
      const toml::node* node = table ? table->get(switches[i].key) : nullptr;
      if (node == nullptr) continue;
      const std::string key = std::string("service.") + switches[i].key;
      const std::string& text = configuration_.strings[switches[i].id];
      // Only switches present in the file are checked for blanks and quotes. Defaults are taken as
      // they are.
      if (text.empty()) Fail(node->source(), key, "may not be empty");
      if (std::any_of(text.begin(), text.end(), IsBlank) || text.find('"') != std::string::npos) {
        Fail(node->source(), key, "may not hold a blank or a double quote: the switch is compared with one whole argument");
      }
    }
    // All three pairs are compared, defaults included. A run-switch set to the install switch's
    // default fails here, naming run-switch.
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = i + 1; j < 3; ++j) {
        if (configuration_.strings[switches[i].id] != configuration_.strings[switches[j].id]) continue;
        // The later of the two is the one set in the file (both defaults differ).
        const Switch& later = table && table->get(switches[j].key) ? switches[j] : switches[i];
        const Switch& other = &later == &switches[j] ? switches[i] : switches[j];
        Fail(table->get(later.key)->source(), std::string("service.") + later.key,
             std::string("is the same as service.") + other.key);
      }
    }
    const toml::node* dependencies = table ? table->get("dependencies") : nullptr;
    if (dependencies != nullptr) {
      const std::string& list = configuration_.strings[config_id::kServiceDependencies];
      // ";a", "a;" and "a;;b" each hold an empty entry. An empty list is allowed.
      bool gap = !list.empty() && (list.front() == ';' || list.back() == ';' || list.find(";;") != std::string::npos);
      if (gap) {
        Fail(dependencies->source(), "service.dependencies",
             "has an empty entry (a \";\" at the start or end, or two in a row), which would end the list there");
      }
    }
  }

  // The launcher calls forward-method by its class and method name; a
  // second start handed to no method would be lost without a word.
  void CheckForwardMethod(const toml::table& root) {
    const std::string& method = configuration_.strings[config_id::kForwardMethod];
    if (const toml::node* node = root.get("forward-method"); node != nullptr && !method.empty()) {
      // The whole text must pass as a dotted Java name with at least one dot. Its last part, the
      // method, is checked like any class-name part, so "com.example.Main.secondStart" passes.
      if (method.find('.') == std::string::npos || !IsValidJavaClassName(method, configuration_.manifest.codePage)) {
        Fail(node->source(), "forward-method",
             "\"" + Text(*node, "forward-method") +
                 "\" is not a Java class name and a method name after a dot, such as \"com.example.Main.secondStart\"");
      }
    }
    const toml::node* mode = root.get("on-second-start");
    // Fails only when on-second-start is written in the file, is stored as "2" ("forward" in the
    // message), and forward-method is empty.
    if (mode != nullptr && method.empty() && configuration_.strings[config_id::kOnSecondStart] == "2") {
      Fail(mode->source(), "on-second-start",
           "\"forward\" needs forward-method, the static method(String[]) that takes a second start's arguments, "
           "such as \"com.example.Main.secondStart\"");
    }
  }

  // The launcher extracts archives into a folder named after the instance
  // id, else the stored main class; a long name makes that name or its paths
  // longer than Windows allows, and the extraction fails at every start.
  void WarnOfLongExtractionPaths(const toml::table& root) {
    // Without archives nothing is extracted, and with extraction mode 0 nothing is checked either.
    if (configuration_.archiveResource.streamed.empty()) return;
    int mode = std::atoi(configuration_.strings[config_id::kExtractionMode].c_str());
    if (mode == 0) return;
    const std::string& instanceId = configuration_.strings[config_id::kInstanceId];
    // The folder is named after instance-id when one is set, else after the stored main class.
    // Main-class is stored scrambled, and its length is taken as stored.
    const char* key = instanceId.empty() ? "main-class" : "instance-id";
    const std::string& folder = instanceId.empty() ? configuration_.strings[config_id::kMainClass] : instanceId;
    const toml::node* node = root.get(key);
    std::string where = PathText(path_) + ":" + std::to_string(node ? node->source().begin.line : 0) + ": " + key + ": warning: ";
    // An instance id is at most 128 characters.
    if (folder.size() > 255) {
      configuration_.warnings.push_back(
          where + "the archives are extracted into a folder named after the main class, whose name of " +
          std::to_string(folder.size()) + " characters is longer than the 255 a file name may have on Windows: "
          "the launcher cannot extract them");
      return;
    }
    // The temporary folder differs on each machine: a typical one stands for it.
    const char kTypicalTemporary[] = "C:\\Users\\USERNAME\\AppData\\Local\\Temp\\";
    // The directory depends on the mode, with a typical temporary folder standing in for the real
    // one.
    std::string directory = ExtractionDirectory(mode, kTypicalTemporary, folder);
    std::size_t longest = 0;
    std::string longestPath;
    for (const std::string& name : archiveNames_) {
      std::string path;
      // Each archive's path is measured with kPartialSuffix appended: UTF-16 units for UTF-8,
      // bytes for Windows-1252, one byte per character.
      ComposePath(directory, name, &path, Utf8());
      path += kPartialSuffix;
      std::size_t units = Utf8() ? Utf16Units(path) : path.size();
      if (units > longest) {
        longest = units;
        longestPath = Utf8() ? path : Cp1252ToUtf8(path);
      }
    }
    // Only the longest path is reported. The closing hint about the executable's directory is left
    // out when mode is 1.
    if (longest > kMaxPathLength) {
      configuration_.warnings.push_back(
          where + "an archive is written as " + longestPath + " (" + std::to_string(longest) +
          " characters) while it is extracted, longer than the " + std::to_string(kMaxPathLength) +
          " a path may have on Windows: the launcher cannot extract it; shorten the " + (instanceId.empty() ? "main class" : "instance id") + " or the archive's name" +
          (mode == 1 ? std::string() : std::string(", or extract into the executable's directory")));
    }
  }

  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  // Invalid UTF-8 falls back to the byte count.
  static std::size_t Utf16Units(const std::string& utf8) {
    auto wide = Utf8ToUtf16(utf8);
    return wide ? wide->size() : utf8.size();
  }

  // Fails unless the node is a string, so every text-based kind refuses other TOML types through
  // here.
  std::string Text(const toml::node& node, const std::string& key) const {
    const auto* value = node.as_string();
    if (value == nullptr) Fail(node.source(), key, "must be a string");
    return value->get();
  }

  bool Utf8() const { return configuration_.manifest.codePage == CodePage::kUtf8; }

  // The text in the launcher's code page: as it is for UTF-8 (any
  // character), else in Windows-1252. Its length is counted in UTF-16 units,
  // as the string table keeps it.
  std::string AnsiText(const toml::node& node, const std::string& key) const {
    std::string utf8 = Text(node, key);
    if (Utf8()) {
      auto wide = Utf8ToUtf16(utf8);
      if (!wide) Fail(node.source(), key, "is not valid UTF-8");
      if (utf8.find('\0') != std::string::npos) Fail(node.source(), key, "may not hold a NUL character");
      if (wide->size() > 65535) Fail(node.source(), key, "is longer than 65535 characters");
      return utf8;
    }
    std::string bad;
    auto ansi = Utf8ToCp1252(utf8, &bad);
    if (!ansi) Fail(node.source(), key, "Windows-1252 cannot represent " + bad);
    if (ansi->find('\0') != std::string::npos) Fail(node.source(), key, "may not hold a NUL character");
    if (ansi->size() > 65535) Fail(node.source(), key, "is longer than 65535 characters");
    return *ansi;
  }

  bool Flag(const toml::node& node, const std::string& key) const {
    const auto* value = node.as_boolean();
    if (value == nullptr) Fail(node.source(), key, "must be true or false");
    return value->get();
  }

  // Returns the string-table text for a setting: each kind's checks, then its stored form.
  std::string Convert(const toml::node& node, const Setting& s) const {
    const std::string key = s.FullKey();
    switch (s.kind) {
      case Kind::kText:
        return AnsiText(node, key);
      case Kind::kFileName: {
        std::string text = AnsiText(node, key);
        // The name may not hold '\', '/' or ':'.
        if (text.find_first_of("\\/:") != std::string::npos) Fail(node.source(), key, "must be a plain file name");
        return text;
      }
      case Kind::kFlag:
        // Flags are stored as "1" or "0".
        return Flag(node, key) ? "1" : "0";
      case Kind::kSeconds:
      case Kind::kPercent: {
        const auto* value = node.as_integer();
        if (value == nullptr) Fail(node.source(), key, "must be an integer");
        // Percentages run from 0 to 100 and seconds from 0 to 2147483. Both bounds are inclusive.
        std::int64_t most = s.kind == Kind::kPercent ? 100 : 2147483;
        if (value->get() < 0 || value->get() > most) {
          Fail(node.source(), key, "must be from 0 to " + std::to_string(most));
        }
        return std::to_string(value->get());
      }
      case Kind::kChoice: {
        // An integer is stored as given if it fits in 32 bits, without checking it against the
        // choices.
        if (const auto* number = node.as_integer()) {
          if (number->get() < INT32_MIN || number->get() > INT32_MAX) Fail(node.source(), key, "is out of range");
          return std::to_string(number->get());
        }
        const auto* value = node.as_string();
        std::string names;
        for (const Choice& c : s.choices) {
          if (value != nullptr && value->get() == c.name) return c.stored;
          names += names.empty() ? "" : ", ";
          names += std::string("\"") + c.name + "\"";
        }
        // Fail does not return, so a string matching no choice, or a non-string, ends here with
        // the list of names.
        Fail(node.source(), key, "must be one of " + names);
      }
      case Kind::kMainClass: {
        std::string name = AnsiText(node, key);
        // The class-name check runs on the UTF-8 text. The 255 limit counts bytes of the stored
        // form, which is then scrambled.
        std::string problem = MainClassProblem(Text(node, key), configuration_.manifest.codePage);
        if (!problem.empty()) Fail(node.source(), key, problem);
        if (name.size() > 255) Fail(node.source(), key, "is longer than 255 characters");
        return ScrambleText(name);
      }
      case Kind::kJniVersion: {
        std::string text = AnsiText(node, key);
        // "0x" followed by 1 to 8 hex digits gives a size from 3 to 10. "0x00010006" passes, and
        // "0x" alone fails.
        bool ok = text.size() > 2 && text.size() <= 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                  text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
        if (!ok) Fail(node.source(), key, "must be \"0x\" and up to 8 hexadecimal digits, such as \"0x00010006\"");
        return text;
      }
      case Kind::kSearchOrder: {
        std::string text = AnsiText(node, key);
        // Digits 0 to 8, each at most once, and not empty. "102" passes, while "11" and "9" fail.
        bool ok = !text.empty() && text.find_first_not_of("012345678") == std::string::npos;
        for (std::size_t i = 0; ok && i < text.size(); ++i) ok = text.find(text[i], i + 1) == std::string::npos;
        if (!ok) Fail(node.source(), key, "must list search steps from \"0\" to \"8\", each at most once");
        return text;
      }
      case Kind::kJavaVersion: {
        std::string text = AnsiText(node, key);
        // Empty passes. "1.8" passes, and ".8", "8." and "1..8" fail.
        bool ok = text.empty() || (text.front() != '.' && text.back() != '.' && text.find("..") == std::string::npos &&
                                   text.find_first_not_of("0123456789.") == std::string::npos);
        if (!ok) Fail(node.source(), key, "must be a Java version, numbers separated by dots, such as \"17\" or \"1.8\"");
        return text;
      }
      case Kind::kExitCodes: {
        // Stored as the launcher compares them: 4294967295 and -1 are one code.
        const char* problem = "must be an array of integers from -2147483648 to 4294967295";
        const toml::array* list = node.as_array();
        if (list == nullptr) Fail(node.source(), key, problem);
        std::string text;
        for (const toml::node& item : *list) {
          const auto* value = item.as_integer();
          // Values from INT32_MIN to UINT32_MAX pass, and each is wrapped to a signed 32-bit
          // value. 4294967295 goes to 0xFFFFFFFF and then to -1, so [4294967295, 1] is stored as
          // "-1,1".
          if (value == nullptr || value->get() < INT32_MIN || value->get() > UINT32_MAX) Fail(item.source(), key, problem);
          if (!text.empty()) text += ',';
          text += std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value->get())));
        }
        if (text.size() > 65535) Fail(node.source(), key, "is longer than 65535 characters");
        return text;
      }
      case Kind::kMessage:
      case Kind::kMessageArg: {
        std::string text = AnsiText(node, key);
        // A kMessageArg text may hold one %s, and a kMessage text none.
        std::string problem = FormatProblem(text, s.kind == Kind::kMessageArg ? 1 : 0);
        if (!problem.empty()) Fail(node.source(), key, problem);
        return text;
      }
      case Kind::kInstanceId: {
        // The launcher makes a folder and a mutex of this name.
        std::string text = AnsiText(node, key);
        // An empty instance id is allowed; the extraction folder then takes the main class's name.
        if (!text.empty() && !IsPlainFileName(text)) {
          Fail(node.source(), key,
               "must be a name Windows allows for a folder: none of \\ / : * ? \" < > | ; or control characters, "
               "no dot or space at the end, no device name such as NUL or COM1");
        }
        // The 128 limit counts UTF-16 units of the UTF-8 text, whatever the code page.
        if (Utf16Units(Text(node, key)) > 128) Fail(node.source(), key, "is longer than 128 characters");
        return text;
      }
      case Kind::kAppUserModelId: {
        std::string text = AnsiText(node, key);
        if (Utf16Units(Text(node, key)) > 128) Fail(node.source(), key, "is longer than 128 characters, the most Windows allows");
        if (text.find(' ') != std::string::npos) Fail(node.source(), key, "may not hold a space");
        return text;
      }
      case Kind::kMainModule: {
        std::string text = AnsiText(node, key);
        std::size_t slash = text.find('/');
        CodePage codePage = configuration_.manifest.codePage;
        // The module part and the optional class part after '/' are each checked as dotted names.
        // "app/" fails because its class part is empty.
        bool ok = text.empty() ||
                  (IsValidJavaClassName(text.substr(0, slash), codePage) &&
                   (slash == std::string::npos || IsValidJavaClassName(text.substr(slash + 1), codePage)));
        if (!ok) {
          Fail(node.source(), key,
               "must be a module name, optionally followed by \"/\" and its main class, such as "
               "\"com.example.app\" or \"com.example.app/com.example.app.Main\"");
        }
        return text;
      }
      // These kinds return empty text. The Read* steps fill them instead.
      case Kind::kBuildFile:  // not in the string table: read by hand
      case Kind::kBuildFiles:
      case Kind::kVersionText:
      case Kind::kVersionNumber:
      case Kind::kManifestChoice:
        break;
    }
    return {};
  }

  // A relative path starts at the configuration's directory. The file must exist as a regular
  // file, and it is recorded as an input file.
  std::filesystem::path InputPath(const toml::node& node, const Setting& s) {
    CheckPathOrName(node, s);
    const std::string key = s.FullKey();
    std::string text = Text(node, key);
    if (text.empty()) Fail(node.source(), key, "must name a file");
    std::filesystem::path path = PathFromText(text);
    if (path.is_relative()) path = directory_ / path;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) Fail(node.source(), key, "no such file: " + PathText(path));
    configuration_.inputFiles.push_back(path);
    return path;
  }

  // The archive resource holds only the headers of the archives; their
  // contents are streamed from the files when the output is written.
  void ReadArchives(const toml::table& root) {
    const toml::table* table = root.get_as<toml::table>("archives");
    const toml::node* files = table ? table->get("files") : nullptr;
    Resource& resource = configuration_.archiveResource;
    // With no files, the resource holds only what MakeArchiveResource({}) gives, and nothing is
    // streamed.
    resource.data = MakeArchiveResource({});
    if (files == nullptr) return;
    const toml::array* list = files->as_array();
    if (list == nullptr) Fail(files->source(), "archives.files", "must be an array of file names");
    if (list->empty()) return;
    // Keys come from FileNameCaseKey, so names differing only in case, such as "A.jar" and
    // "a.jar", are caught as one.
    std::map<std::u16string, std::string> names;  // by what NTFS compares, the name as written
    // `total` starts at 4 for the count. Each archive adds its name, a NUL, 12 header bytes (8 for
    // the time, 4 for the size) and its size. For "app.jar" at 1000 bytes that is 4 + 7 + 1 + 12 +
    // 1000 = 1024.
    std::uint64_t total = 4;
    ByteWriter header;
    header.U32(static_cast<std::uint32_t>(list->size()));
    for (const toml::node& item : *list) {
      std::filesystem::path path = InputPath(item, *FindSetting("archives", "files"));
      std::string utf8 = PathText(path.filename());
      std::string lower = utf8;
      // Only ASCII letters are lowercased, which is enough for the extension test. At least one
      // character must come before ".jar" or ".zip".
      std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
      if (lower.size() < 5 || (lower.compare(lower.size() - 4, 4, ".jar") != 0 && lower.compare(lower.size() - 4, 4, ".zip") != 0)) {
        Fail(item.source(), "archives.files", utf8 + " is not a .jar or .zip file");
      }
      // The stored name uses the launcher's code page. IsPlainFileName judges that stored form.
      auto name = Utf8() ? std::optional<std::string>(utf8) : Utf8ToCp1252(utf8);
      if (!name) Fail(item.source(), "archives.files", "Windows-1252 cannot represent the file name " + utf8);
      // The launcher refuses any other name when it extracts.
      if (!IsPlainFileName(*name)) Fail(item.source(), "archives.files", utf8 + " is not a name the launcher can extract");
      auto [same, added] = names.emplace(FileNameCaseKey(utf8), utf8);
      if (!added) {
        Fail(item.source(), "archives.files",
             same->second == utf8 ? "two archives are named " + utf8
                                  : same->second + " and " + utf8 + " are one file name on Windows, which ignores case");
      }
      archiveNames_.push_back(*name);
      std::error_code error;
      std::uint64_t size = std::filesystem::file_size(path, error);
      if (error) Fail(item.source(), "archives.files", "cannot read " + PathText(path));
      total += name->size() + 1 + 12 + size;
      // One file over 0xFFFFFFFF bytes fails because its size is stored in 32 bits. The running
      // total may not pass 0x70000000.
      if (size > 0xFFFFFFFFu || total > 0x70000000u) {
        Fail(item.source(), "archives.files", "the archives are too large for one executable");
      }
      std::uint64_t time = LastWriteTime(path);
      // The name is written with its NUL terminator, then the time and the size.
      header.Bytes(name->data(), name->size() + 1);
      header.U64(time);
      header.U32(static_cast<std::uint32_t>(size));
      // The first header goes before any file; each later one after the file before it.
      if (resource.streamed.empty()) {
        resource.data = std::move(header.Contents());
      } else {
        resource.streamed.back().after = std::move(header.Contents());
      }
      // The count was written once, so later headers start from an empty writer.
      header = ByteWriter();
      resource.streamed.push_back(Resource::Streamed{StreamedFile{path, size}, {}});
    }
  }

  void ReadSplash(const toml::table& root) {
    const toml::table* table = root.get_as<toml::table>("splash");
    const toml::node* bitmap = table ? table->get("bitmap") : nullptr;
    if (bitmap != nullptr) {
      std::filesystem::path path = InputPath(*bitmap, *FindSetting("splash", "bitmap"));
      std::string problem;
      configuration_.splashBitmap = BitmapResourceFromFile(ReadWholeFile(path, kLargestPicture, "a splash bitmap"), problem);
      if (!problem.empty()) Fail(bitmap->source(), "splash.bitmap", PathText(path) + " " + problem);
    }
    // The splash counts as shown when either wait-for-window or seconds is stored as anything but
    // "0". The bitmap is then required.
    bool shown = configuration_.strings[config_id::kSplashWaitForWindow] != "0" ||
                 configuration_.strings[config_id::kSplashSeconds] != "0";
    if (shown && configuration_.splashBitmap.empty()) {
      Fail(table->source(), "splash.bitmap", "is required when the splash is shown (seconds or wait-for-window)");
    }
  }

  void ReadIcon(const toml::table& root) {
    const toml::node* icon = root.get("icon");
    if (icon == nullptr) return;
    std::filesystem::path path = InputPath(*icon, *FindSetting("", "icon"));
    std::string problem;
    // The icon's images and their group are built under resource_id::kIconGroup.
    configuration_.icon = IconResourcesFromFile(ReadWholeFile(path, kLargestPicture, "an icon"), resource_id::kIconGroup, problem);
    if (!problem.empty()) Fail(icon->source(), "icon", PathText(path) + " " + problem);
  }

  void ReadConsole(const toml::table& root) {
    const toml::node* console = root.get("console");
    if (console == nullptr) return;
    const auto* value = console->as_boolean();
    if (value == nullptr) Fail(console->source(), "console", "must be true or false");
    configuration_.console = value->get();
  }

  void ReadApplyJarManifest(const toml::table& root) {
    // The configuration's directory is stored here so that later steps on the configuration can
    // resolve relative paths.
    configuration_.directory = directory_;
    if (const toml::node* node = root.get("apply-jar-manifest")) {
      configuration_.applyJarManifest = Flag(*node, "apply-jar-manifest");
    }
  }

  void ReadVersion(const toml::table& root) {
    const toml::table* table = root.get_as<toml::table>("version");
    std::map<std::string, std::string> values;
    // A non-null versionName marks a version setting. An absent one without a default stays out of
    // `values` so that it can be derived below.
    for (const Setting& s : kSettings) {
      if (s.versionName == nullptr) continue;
      const toml::node* node = table ? table->get(s.key) : nullptr;
      if (node == nullptr) {
        if (s.defaultValue != nullptr) values[s.key] = s.defaultValue;
        continue;
      }
      std::string text = Text(*node, s.FullKey());
      if (!Utf8ToUtf16(text) || text.find('\0') != std::string::npos) Fail(node->source(), s, "is not valid text");
      if (s.kind == Kind::kVersionNumber && !ParseVersionNumber(text)) {
        Fail(node->source(), s, "must be one to four numbers from 0 to 65535 separated by dots");
      }
      values[s.key] = text;
    }
    // Defaults taken from other values: the main class's simple name as product.
    if (!values.count("product-version")) values["product-version"] = values["file-version"];
    if (!values.count("product-name")) {
      std::string plain = DescrambleText(configuration_.strings[config_id::kMainClass].c_str());
      if (!Utf8()) plain = Cp1252ToUtf8(plain);
      values["product-name"] = plain.substr(plain.rfind('.') + 1);
    }
    // file-description defaults to product-name, so it is set after product-name.
    if (!values.count("file-description")) values["file-description"] = values["product-name"];
    VersionInfo& info = configuration_.version;
    info.fileVersion = *ParseVersionNumber(values["file-version"]);
    info.productVersion = *ParseVersionNumber(values["product-version"]);
    for (const Setting& s : kSettings) {
      // Version strings are kept in kSettings order.
      if (s.versionName != nullptr) info.strings.emplace_back(s.versionName, values[s.key]);
    }
    try {
      // The resource is built only to check the values. Its errors are reported under the key
      // "version".
      MakeVersionResource(info);
    } catch (const BuildError& error) {
      Fail(table ? table->source() : root.source(), "version", error.what());
    }
  }

  // [manifest] code-page; a configuration without it gets the list's default.
  void ReadCodePage(const toml::table& root) {
    // The default is set first, so a file without [manifest] code-page gets the one in the
    // settings list.
    configuration_.manifest.codePage = *CodePageFromName(FindSetting("manifest", "code-page")->defaultValue);
    const toml::table* table = root.get_as<toml::table>("manifest");
    const toml::node* node = table ? table->get("code-page") : nullptr;
    if (node == nullptr) return;
    auto codePage = CodePageFromName(Text(*node, "manifest.code-page"));
    // Any name CodePageFromName does not know fails with this message.
    if (!codePage) Fail(node->source(), "manifest.code-page", "must be \"utf-8\" or \"system\"");
    configuration_.manifest.codePage = *codePage;
  }

  void ReadManifestSettings(const toml::table& root) {
    const toml::table* table = root.get_as<toml::table>("manifest");
    // Without [manifest], the execution level and DPI awareness keep the values
    // LauncherConfiguration starts with.
    if (table == nullptr) return;
    if (const toml::node* node = table->get("execution-level")) {
      auto level = ExecutionLevelFromName(Text(*node, "manifest.execution-level"));
      if (!level) Fail(node->source(), "manifest.execution-level", "must be \"asInvoker\", \"highestAvailable\" or \"requireAdministrator\"");
      configuration_.manifest.executionLevel = *level;
    }
    if (const toml::node* node = table->get("dpi-awareness")) {
      auto dpi = DpiAwarenessFromName(Text(*node, "manifest.dpi-awareness"));
      if (!dpi) Fail(node->source(), "manifest.dpi-awareness", "must be \"unaware\", \"system\", \"per-monitor\" or \"per-monitor-v2\"");
      configuration_.manifest.dpiAwareness = *dpi;
    }
  }

  std::filesystem::path path_;
  std::filesystem::path directory_;
  LauncherConfiguration configuration_;
  // The names are kept in the launcher's code page for the extraction-path warning.
  std::vector<std::string> archiveNames_;  // as stored, in the launcher's code page
};

}  // namespace

// The name is split at dots. Every part must be non-empty, start with a start character, not be a
// reserved word, and hold only part characters. "a..b", "a." and ".a" fail, and "a.b1" passes.
bool IsValidJavaClassName(const std::string& name, CodePage codePage) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = name.find('.', start);
    std::string_view part = std::string_view(name).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // In UTF-8 every byte of a character beyond ASCII passes: the runtime
    // itself refuses a name that is not one of its letters.
    bool beyondAscii = codePage == CodePage::kUtf8;
    auto first = [beyondAscii](unsigned char c) { return (beyondAscii && c >= 0x80) || IsJavaStart(c); };
    auto later = [beyondAscii](unsigned char c) { return (beyondAscii && c >= 0x80) || IsJavaPart(c); };
    if (part.empty() || !first(static_cast<unsigned char>(part[0])) || kJavaReserved.count(part)) return false;
    for (char c : part) {
      if (!later(static_cast<unsigned char>(c))) return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string MainClassProblem(const std::string& utf8, CodePage codePage) {
  // A name Windows-1252 cannot hold becomes empty, so it fails as invalid. Invalid UTF-8 fails
  // too, even under the UTF-8 code page.
  std::string stored = codePage == CodePage::kUtf8 ? utf8 : Utf8ToCp1252(utf8).value_or(std::string());
  if (!IsValidJavaClassName(stored, codePage) || !Utf8ToUtf16(utf8)) {
    return "\"" + utf8 + "\" is not a valid Java class name";
  }
  return {};
}

LauncherConfiguration ReadConfigurationFile(const std::filesystem::path& path) {
  // Each file gets a fresh reader, since Check moves the configuration out.
  return ConfigurationReader(path).Read();
}

LauncherConfiguration DefaultConfiguration(const std::string& mainClass) {
  // Builds a tree holding only main-class and runs Check on it directly, skipping Read's text
  // checks. "main-class" stands as the file name in messages and in inputFiles.
  toml::table root{{"main-class", mainClass}};
  return ConfigurationReader("main-class").Check(root);
}

