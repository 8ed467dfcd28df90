// A configuration as TOML, as --print and --new write it.

#include "tools/builder/configuration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/scramble.h"
#include "runtime/restart_rules.h"
#include "tools/builder/cp1252.h"

namespace {

// TOML basic string with the escapes the format requires.
std::string Quote(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", u);
          out += escape;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// A stored text (or archive name) as UTF-8.
std::string StoredToUtf8(const LauncherConfiguration& c, const std::string& text) {
  // Texts of a configuration whose code page is the system one are stored in Windows-1252 and
  // converted here. UTF-8 texts are printed as stored.
  return c.manifest.codePage == CodePage::kUtf8 ? text : Cp1252ToUtf8(text);
}

}  // namespace

std::string PrintedValue(const LauncherConfiguration& c, const Setting& s) {
  auto it = c.strings.find(s.id);
  // Settings with id 0 are not in the string table. A missing entry gives empty text, and each
  // kind below turns that into its own printed value.
  std::string text = s.id == 0 || it == c.strings.end() ? std::string() : it->second;
  switch (s.kind) {
    case Kind::kFlag:
      // Of the id-0 flags only "console" reads c.console; every other one prints applyJarManifest.
      if (s.id == 0) return (std::string_view(s.key) == "console" ? c.console : c.applyJarManifest) ? "true" : "false";
      // The reader stores flags as "1" or "0". Here only a leading '0' prints false, so empty text
      // prints true.
      return (text.empty() || text[0] != '0') ? "true" : "false";
    case Kind::kSeconds:
    case Kind::kPercent:
      // atoi gives 0 for text that is not a number, and negatives are clamped, so "-5" prints 0.
      return std::to_string(std::max(0, std::atoi(text.c_str())));
    case Kind::kChoice:
      for (const Choice& choice : s.choices) {
        // A stored value that matches a choice prints that choice's quoted name. The reader also
        // accepts raw integers, and an unmatched one prints as a plain number below.
        if (text == choice.stored) return Quote(choice.name);
      }
      return std::to_string(std::atoi(text.c_str()));
    case Kind::kExitCodes: {
      // A list the launcher cannot read is no list to it either.
      std::vector<std::uint32_t> codes;
      // Codes print as signed 32-bit values, so a stored 4294967295 prints as -1, as the reader
      // stores it.
      ParseExitCodeList(text, &codes);
      std::string list;
      for (std::uint32_t code : codes) {
        list += list.empty() ? "" : ", ";
        list += std::to_string(static_cast<std::int32_t>(code));
      }
      return "[" + list + "]";
    }
    case Kind::kMainClass:
      // The main class is stored scrambled, so it is descrambled before the code-page conversion.
      return Quote(StoredToUtf8(c, DescrambleText(text.c_str())));
    case Kind::kVersionText:
    case Kind::kVersionNumber: {
      // The last entry in version.strings with this setting's name wins. Without one, the
      // string-table text stays.
      for (const auto& [name, content] : c.version.strings) {
        if (name == s.versionName) text = content;
      }
      // A version number that does not parse falls back to the binary version. "file-version" uses
      // fileVersion, and any other key uses productVersion.
      if (s.kind == Kind::kVersionNumber && !ParseVersionNumber(text)) {
        bool file = std::string_view(s.key) == "file-version";
        text = FormatVersionNumber(file ? c.version.fileVersion : c.version.productVersion);
      }
      return Quote(text);
    }
    case Kind::kManifestChoice: {
      std::string_view key = s.key;
      if (key == "execution-level") return Quote(ExecutionLevelName(c.manifest.executionLevel));
      if (key == "dpi-awareness") return Quote(DpiAwarenessName(c.manifest.dpiAwareness));
      // Any manifest-choice key other than the two above is printed as the code page.
      return Quote(CodePageName(c.manifest.codePage));
    }
    case Kind::kBuildFile:
    case Kind::kBuildFiles:
      // PrintConfiguration writes file keys itself, as names or as comments.
      return {};
    default:
      return Quote(StoredToUtf8(c, text));
  }
}

ExtractedFileNames ExtractedNames(const LauncherConfiguration& c) {
  ExtractedFileNames names;
  if (!c.icon.empty()) names.icon = "icon.ico";
  if (!c.splashBitmap.empty()) names.splashBitmap = "splash.bmp";
  // Archive names are stored in the launcher's code page, so they are converted to UTF-8 for the
  // file system.
  for (const EmbeddedArchive& a : c.archives) names.archives.push_back(StoredToUtf8(c, a.name));
  return names;
}

std::string PrintConfiguration(const LauncherConfiguration& c, const ExtractedFileNames* extracted) {
  std::string out = "# Vantrel launcher configuration\n";
  // The header note is written only when something is embedded and no extracted names are given.
  bool hasFiles = !c.archives.empty() || !c.splashBitmap.empty() || !c.icon.empty();
  if (hasFiles && !extracted) out += "# Embedded files are listed in comments; --extract DIR writes them out.\n";
  std::string_view table;
  for (const Setting& s : kSettings) {
    // The header is written whenever the table changes between consecutive settings. `table`
    // starts empty, so top-level keys listed before the first table print with no header.
    if (s.table != table) {
      table = s.table;
      out += "\n[" + std::string(table) + "]\n";
    }
    std::string key = s.key;
    if (s.kind == Kind::kBuildFiles) {  // archives.files
      if (extracted) {
        out += key + " = [";
        // Entries are joined with ", " in the order of extracted->archives.
        for (std::size_t i = 0; i < extracted->archives.size(); ++i) {
          out += (i == 0 ? "" : ", ") + Quote(extracted->archives[i]);
        }
        out += "]\n";
      } else {
        // Without extracted names, each archive is only a comment with its name and size.
        for (const EmbeddedArchive& a : c.archives) {
          out += "# embedded archive: " + StoredToUtf8(c, a.name) + " (" + std::to_string(a.data.size()) + " bytes)\n";
        }
      }
    } else if (s.kind == Kind::kBuildFile && key == "icon") {
      // Without an icon there is no line at all, not even a comment.
      if (c.icon.empty()) continue;
      out += extracted ? key + " = " + Quote(extracted->icon) + "\n" : "# " + key + ": embedded\n";
    } else if (s.kind == Kind::kBuildFile) {  // splash.bitmap
      // Every other kBuildFile setting is treated as the splash bitmap.
      if (c.splashBitmap.empty()) continue;
      out += extracted ? key + " = " + Quote(extracted->splashBitmap) + "\n"
                       : "# " + key + ": embedded (" + std::to_string(c.splashBitmap.size()) + " bytes)\n";
    } else {
      // Ordinary settings take their value from PrintedValue, which is also used on its own.
      out += key + " = " + PrintedValue(c, s) + "\n";
    }
  }
  return out;
}
