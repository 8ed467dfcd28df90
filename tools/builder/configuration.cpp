#include "tools/builder/configuration.h"

#include "archives/archive_resource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>

// The TOML library checks its own state with TOML_ASSERT. Under NDEBUG it
// drops those checks and takes them as promises to the optimiser, so an
// input that breaks one is undefined behaviour. Here every check stays in
// force whatever the build (NDEBUG is lifted while the library is read) and
// a failed one throws a LibraryCheckError, reported as a clean error.
[[noreturn]] void TomlCheckFailed(const char* check);
#define TOML_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::TomlCheckFailed(#expr))
#ifdef NDEBUG
#undef NDEBUG
#include <toml++/toml.h>
#define NDEBUG
#else
#include <toml++/toml.h>
#endif

#include "config/resource_ids.h"
#include "config/scramble.h"
#include "tools/builder/binary.h"
#include "tools/builder/build_error.h"
#include "tools/builder/cp1252.h"
#include "tools/builder/file_io.h"
#include "tools/builder/file_name_case.h"
#include "tools/builder/pictures.h"

void TomlCheckFailed(const char* check) {
  throw LibraryCheckError(std::string("the TOML library failed its check ") + check, check);
}

namespace {

// The library's own reader of the text, keeping the line of the last
// character that it handed to the parser: where a failed check of the
// library is reported. (toml++ 3's internal reader interface.)
class LineKeepingReader final : public toml::impl::utf8_reader_interface {
 public:
  LineKeepingReader(std::string_view text, std::string_view path) : reader_(text, path) {}
  const toml::source_path_ptr& source_path() const noexcept override { return reader_.source_path(); }
  const toml::impl::utf8_codepoint* read_next() override {
    const toml::impl::utf8_codepoint* next = reader_.read_next();
    if (next != nullptr) line_ = next->position.line;
    return next;
  }
  bool peek_eof() const override { return reader_.peek_eof(); }
  toml::source_index line() const { return line_; }

 private:
  toml::impl::utf8_reader<std::string_view> reader_;
  toml::source_index line_ = 1;
};

constexpr std::uint16_t kSplashBitmapId = resource_id::kSplashBitmap;
constexpr std::uint16_t kIconGroupId = resource_id::kIconGroup;
constexpr std::uint16_t kMainClassId = config_id::kMainClass;
// Far beyond what any real one holds; a larger file is refused unread.
constexpr std::uint64_t kLargestConfiguration = std::uint64_t{16} << 20;
constexpr std::uint64_t kLargestPicture = std::uint64_t{64} << 20;

enum class Kind {
  kText,        // any text of the launcher's code page
  kFileName,    // a plain file name, no directories
  kFlag,        // boolean, stored "1" or "0"
  kSeconds,     // non-negative integer
  kChoice,      // one of a few names, or the stored number itself
  kMainClass,   // a Java class name, stored scrambled
  kJniVersion,  // "0x" and hexadecimal digits
  kSearchOrder, // the runtime search steps 0..8, each at most once
  kMessage,     // printf format with no argument
  kMessageArg,  // printf format with at most one %s
};

struct Choice {
  const char* name;
  const char* stored;
};

const std::vector<Choice> kStreamModes = {{"unchanged", "0"}, {"file", "1"}, {"captured", "2"}};
const std::vector<Choice> kExtraction = {{"executable-directory", "0"}, {"subdirectory", "1"}, {"temp", "2"}};
const std::vector<Choice> kSecondStartActions = {{"message", "0"}, {"activate", "1"}};
const std::vector<Choice> kPriorities = {{"realtime", "0"},     {"high", "1"}, {"above-normal", "2"}, {"normal", "3"},
                                         {"below-normal", "4"}, {"idle", "5"}, {"unchanged", "-1"}};

struct Setting {
  const char* table;  // "" for the top level
  const char* key;
  std::uint16_t id;
  Kind kind;
  const char* defaultValue;  // stored form
  const std::vector<Choice>* choices = nullptr;
};

// Every string-table entry, in the order a printed configuration lists them.
const std::vector<Setting> kSettings = {
    {"", "main-class", kMainClassId, Kind::kMainClass, nullptr},
    {"", "class-path", config_id::kClassPath, Kind::kText, ""},
    {"", "jvm-path", config_id::kJvmPath, Kind::kText, ""},
    {"", "jvm-options", config_id::kJvmOptions, Kind::kText, ""},
    {"", "jvm-search-order", config_id::kJvmSearchOrder, Kind::kSearchOrder, "06712348"},
    {"", "jni-version", config_id::kJniVersion, Kind::kJniVersion, "0x00010006"},
    {"", "app-options", config_id::kAppOptions, Kind::kText, ""},
    {"", "static-options", config_id::kStaticOptions, Kind::kText, ""},
    {"", "working-directory", config_id::kWorkingDirectory, Kind::kText, ""},
    {"", "change-directory-early", config_id::kChangeDirectoryEarly, Kind::kFlag, "0"},
    {"", "restore-start-directory", config_id::kRestoreStartDirectory, Kind::kFlag, "0"},
    {"", "allow-multiple-instances", config_id::kAllowMultipleInstances, Kind::kFlag, "0"},
    {"", "on-second-start", config_id::kOnSecondStart, Kind::kChoice, "0", &kSecondStartActions},
    {"", "ini-file", config_id::kIniFileName, Kind::kFileName, ""},
    {"", "priority", config_id::kPriority, Kind::kChoice, "3", &kPriorities},
    {"", "stdout-mode", config_id::kStdOutMode, Kind::kChoice, "2", &kStreamModes},
    {"", "stderr-mode", config_id::kStdErrMode, Kind::kChoice, "2", &kStreamModes},
    {"", "stdout-file", config_id::kStdOutFile, Kind::kText, "stdout.log"},
    {"", "stderr-file", config_id::kStdErrFile, Kind::kText, "stderr.log"},
    {"archives", "extraction", config_id::kExtractionMode, Kind::kChoice, "2", &kExtraction},
    {"archives", "delete-on-exit", config_id::kDeleteExtractedOnExit, Kind::kFlag, "0"},
    {"splash", "title", config_id::kSplashTitle, Kind::kText, ""},
    {"splash", "seconds", config_id::kSplashSeconds, Kind::kSeconds, "0"},
    {"splash", "wait-for-window", config_id::kSplashWaitForWindow, Kind::kFlag, "0"},
    {"service", "name", config_id::kServiceName, Kind::kText, ""},
    {"service", "description", config_id::kServiceDescription, Kind::kText, ""},
    {"service", "install-switch", config_id::kInstallSwitch, Kind::kText, "-install"},
    {"service", "uninstall-switch", config_id::kUninstallSwitch, Kind::kText, "-uninstall"},
    {"service", "run-switch", config_id::kServiceRunSwitch, Kind::kText, "-startlauncherinservicemode"},
    {"service", "start-arguments", config_id::kServiceStartArguments, Kind::kText, ""},
    {"service", "stop-arguments", config_id::kServiceStopArguments, Kind::kText, ""},
    {"service", "dependencies", config_id::kServiceDependencies, Kind::kText, ""},
    {"service", "manual-start", config_id::kServiceManualStart, Kind::kFlag, "0"},
    {"service", "stop-by-system-exit", config_id::kServiceStopBySystemExit, Kind::kFlag, "0"},
    {"service", "interactive", config_id::kServiceInteractive, Kind::kFlag, "0"},
    {"service", "service-only", config_id::kServiceOnly, Kind::kFlag, "0"},
    {"messages", "already-running", config_id::kMsgAlreadyRunning, Kind::kMessage,
     "The application is already running."},
    {"messages", "file-access", config_id::kMsgFileAccess, Kind::kMessageArg, "Cannot access the file or directory %s"},
    {"messages", "archive-not-written", config_id::kMsgArchiveNotWritten, Kind::kMessageArg,
     "Cannot write the embedded archive %s"},
    {"messages", "java-not-found", config_id::kMsgJavaNotFound, Kind::kMessage,
     "This application needs Java 6 or later, which was not found on this computer. "
     "You can download it from https://www.java.com/download/"},
    {"messages", "cannot-load-jvm", config_id::kMsgCannotLoadJvm, Kind::kMessageArg,
     "Cannot load the Java virtual machine: %s"},
    {"messages", "no-jni-interfaces", config_id::kMsgNoJniInterfaces, Kind::kMessageArg,
     "The Java virtual machine %s lacks the JNI interfaces."},
    {"messages", "cannot-create-vm", config_id::kMsgCannotCreateVm, Kind::kMessageArg,
     "Cannot create the Java virtual machine with %s"},
    {"messages", "cannot-attach-thread", config_id::kMsgCannotAttachThread, Kind::kMessage,
     "Cannot attach a thread to the Java virtual machine."},
    {"messages", "class-not-found", config_id::kMsgClassNotFound, Kind::kMessageArg, "Class not found: %s"},
    {"messages", "method-not-found", config_id::kMsgMethodNotFound, Kind::kMessageArg, "Method not found: %s"},
    {"messages", "object-creation-failed", config_id::kMsgObjectCreationFailed, Kind::kMessageArg,
     "Cannot create an object of %s"},
    {"messages", "string-argument-failed", config_id::kMsgStringArgumentFailed, Kind::kMessageArg,
     "Cannot pass a string argument: %s"},
    {"messages", "invoke-failed", config_id::kMsgInvokeFailed, Kind::kMessageArg, "Error while calling %s"},
    {"messages", "service-installed", config_id::kMsgServiceInstalled, Kind::kMessageArg, "Service installed: %s"},
    {"messages", "service-uninstalled", config_id::kMsgServiceUninstalled, Kind::kMessageArg, "Service removed: %s"},
    {"messages", "service-already-installed", config_id::kMsgServiceAlreadyInstalled, Kind::kMessageArg,
     "Service already installed: %s"},
    {"messages", "service-started", config_id::kMsgServiceStarted, Kind::kMessageArg, "Service %s started."},
    {"messages", "service-stopped", config_id::kMsgServiceStopped, Kind::kMessageArg, "Service %s stopped."},
    {"messages", "service-cannot-start", config_id::kMsgServiceCannotStart, Kind::kMessageArg,
     "Service %s cannot start."},
    {"messages", "service-stop-timeout", config_id::kMsgServiceStopTimeout, Kind::kMessageArg,
     "The %s service has timed out during a stop request and will be terminated."},
    {"messages", "service-only", config_id::kMsgServiceOnly, Kind::kMessage, "This program can only run as a service."},
};

struct VersionKey {
  const char* key;
  const char* resourceName;
};
// The version strings, in the order they are written.
const std::vector<VersionKey> kVersionKeys = {
    {"company-name", "CompanyName"},   {"file-description", "FileDescription"},
    {"file-version", "FileVersion"},   {"internal-name", "InternalName"},
    {"legal-copyright", "LegalCopyright"}, {"legal-trademarks", "LegalTrademarks"},
    {"original-filename", "OriginalFilename"}, {"product-name", "ProductName"},
    {"product-version", "ProductVersion"}, {"comments", "Comments"},
};

const char* const kTables[] = {"archives", "splash", "service", "messages", "version", "manifest"};

bool IsJavaStart(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$') return true;
  // Windows-1252 letters.
  if (c >= 0xC0 && c != 0xD7 && c != 0xF7) return true;
  return c == 0x83 || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F ||
         c == 0xAA || c == 0xB5 || c == 0xBA;
}

bool IsJavaPart(unsigned char c) { return IsJavaStart(c) || (c >= '0' && c <= '9'); }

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
    return arguments > 0 ? "may hold only one %s (write %% for a percent sign)"
                         : "takes no argument: it may not hold % conversions (write %% for a percent sign)";
  }
  return {};
}

// Debian's toml++ 3.3 reaches undefined behaviour on two kinds of input
// (both fixed in later releases), which the text is kept from:
//
// - Asked whether a character is whitespace, which it asks of characters
//   around keys and values, it reaches an unreachable point for most of
//   U+00A1-U+0499, U+2C5E-U+3057 and U+FB26-U+FEFE (its table of 1018-wide
//   blocks: blocks 0, 11 and 63 have no case), which includes every
//   accented Latin letter. Before parsing, each character of those ranges
//   becomes one of the supplementary private-use plane (U+F0000 on), which
//   the library handles; the parsed strings and every message get the
//   original characters back. A text that already holds a character of
//   that plane's first part is refused: it could not be told apart.
// - A table header whose name does not start like a key ("[+a]", "[[[",
//   "[&") fails an assertion. Such a header is refused first.
constexpr char32_t kStandInBase = 0xF0000;

struct AwkwardRange {
  char32_t first, last;
};
constexpr AwkwardRange kAwkward[] = {{0xA1, 0x499}, {0x2C5E, 0x2FFF}, {0x3001, 0x3057}, {0xFB26, 0xFEFE}};
constexpr char32_t kStandInCount = (0x499 - 0xA1 + 1) + (0x2FFF - 0x2C5E + 1) + (0x3057 - 0x3001 + 1) + (0xFEFE - 0xFB26 + 1);

// The code point at `text[i]` and its length in bytes; length 0 when the
// bytes there are not valid UTF-8 (the parser reports those).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b = byte(i);
  std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (length == 0 || i + length > text.size()) return {0, 0};
  char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
    c = c << 6 | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, length};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text with each awkward character swapped for its stand-in, or (when
// `back`) each stand-in for its character. `line` gets the line of a
// character that is already a stand-in (0: none), which a forward swap refuses.
std::string SwapAwkward(std::string_view text, bool back, int* line) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  int current = 1;
  if (line) *line = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = DecodeUtf8(text, i);
    if (length <= 1) {
      if (text[i] == '\n') ++current;
      out += text[i++];
      continue;
    }
    char32_t swapped = c;
    if (c >= kStandInBase && c < kStandInBase + kStandInCount) {
      if (back) {
        char32_t index = c - kStandInBase;
        for (const AwkwardRange& r : kAwkward) {
          if (index <= r.last - r.first) {
            swapped = r.first + index;
            break;
          }
          index -= r.last - r.first + 1;
        }
      } else if (line && *line == 0) {
        *line = current;
      }
    } else if (!back) {
      char32_t index = 0;
      for (const AwkwardRange& r : kAwkward) {
        if (c >= r.first && c <= r.last) {
          swapped = kStandInBase + index + (c - r.first);
          break;
        }
        index += r.last - r.first + 1;
      }
    }
    AppendUtf8(out, swapped);
    i += length;
  }
  return out;
}

// Every string of the parsed tree with its awkward characters back.
void RestoreAwkward(toml::node& node) {
  if (auto* text = node.as_string()) {
    text->get() = SwapAwkward(text->get(), true, nullptr);
  } else if (auto* array = node.as_array()) {
    for (toml::node& item : *array) RestoreAwkward(item);
  } else if (auto* table = node.as_table()) {
    for (auto&& [key, value] : *table) RestoreAwkward(value);
  }
}

// The line of the first table header that does not start like a key, or 0.
// A header is a '[' first on its line outside a multi-line string; a
// string starts only where a key or a value may start, as in the parser.
int BadTableHeaderLine(std::string_view text) {
  int line = 1;
  bool lineStart = true;   // nothing but blanks so far on this line
  char previous = '\n';    // the last character that was not a blank
  auto isKeyStart = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '"' || c == '\'';
  };
  // A byte-order mark, which the parser skips, leaves the first line at its start.
  for (std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < text.size();) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      lineStart = true;
      previous = '\n';
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '[' && lineStart) {
      // Checked wherever it is, inside an array too: the configuration has
      // no nested arrays, so nothing valid is refused.
      std::size_t j = i + 1;
      if (j < text.size() && text[j] == '[') ++j;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j >= text.size() || !isKeyStart(text[j])) return line;
    }
    lineStart = false;
    bool stringMayStart = std::string_view("\n=[,{.").find(previous) != std::string_view::npos;
    previous = c;
    if ((c == '"' || c == '\'') && stringMayStart) {
      bool multi = text.compare(i, 3, std::string(3, c)) == 0;
      i += multi ? 3 : 1;
      while (i < text.size()) {
        if (multi && text.compare(i, 3, std::string(3, c)) == 0) {
          i += 3;
          while (i < text.size() && text[i] == c) ++i;  // up to two quotes may end the content
          break;
        }
        if (!multi && text[i] == c) {
          ++i;
          break;
        }
        if (text[i] == '\n') {
          if (!multi) break;  // the parser reports the unterminated string
          ++line;
        }
        if (text[i] == '\\' && c == '"' && i + 1 < text.size() && text[i + 1] != '\n') ++i;
        ++i;
      }
      previous = c;
      continue;
    }
    ++i;
  }
  return 0;
}

// A character of the stand-ins' range that the file itself holds, outside
// its comments: written as it is, or as a "\U" escape of a double-quoted
// string. The value would come back as an awkward character, so it is
// refused. `line` 0: none.
struct StandInUse {
  int line = 0;
  char32_t character = 0;
};

StandInUse FindStandIn(std::string_view text) {
  auto isStandIn = [](char32_t c) { return c >= kStandInBase && c < kStandInBase + kStandInCount; };
  int line = 1;
  // Outside strings, a quote can only start one in a file the parser accepts,
  // and '#' only a comment; a file it refuses may be judged on either.
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      bool multi = text.compare(i, 3, std::string(3, c)) == 0;
      i += multi ? 3 : 1;
      while (i < text.size()) {
        if (text.compare(i, multi ? 3 : 1, std::string(multi ? 3 : 1, c)) == 0) {
          i += multi ? 3 : 1;
          break;
        }
        if (text[i] == '\n') {
          if (!multi) break;
          ++line;
        }
        if (text[i] == '\\' && c == '"' && i + 1 < text.size()) {
          if (text[i + 1] == 'U' && i + 10 <= text.size() &&
              text.substr(i + 2, 8).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
            auto escaped = static_cast<char32_t>(std::strtoul(std::string(text.substr(i + 2, 8)).c_str(), nullptr, 16));
            if (isStandIn(escaped)) return {line, escaped};
          }
          if (text[i + 1] != '\n') ++i;  // the escaped character; a line break is counted above
          ++i;
          continue;
        }
        auto [character, length] = DecodeUtf8(text, i);
        if (length > 1 && isStandIn(character)) return {line, character};
        i += length > 1 ? length : 1;
      }
    } else {
      auto [character, length] = DecodeUtf8(text, i);
      if (length > 1 && isStandIn(character)) return {line, character};
      i += length > 1 ? length : 1;
    }
  }
  return {};
}

// How to write a Windows path in TOML, for the messages about backslashes.
const char kWindowsPathHint[] = "'lib\\new.jar', \"lib\\\\new.jar\" or \"lib/new.jar\"";
// The same for jvm-path, whose directories the launcher finds by its backslashes.
const char kBackslashPathHint[] = "'bin\\server\\jvm.dll' or \"bin\\\\server\\\\jvm.dll\"";

// What a TOML parse error needs added when a Windows path in a double-quoted
// string caused it (an unknown escape such as "\a", or "\u" without hexadecimal
// digits, as in "C:\users"); empty for other errors.
std::string BackslashHint(std::string_view description) {
  if (description.find("escape sequence") == std::string_view::npos &&
      description.find("unicode scalar sequence") == std::string_view::npos) {
    return {};
  }
  return std::string("; in a double-quoted string a backslash starts an escape: write a Windows path as ") +
         kWindowsPathHint;
}

// The keys whose values are paths, names or option texts, where no control
// character belongs: the launcher passes a tab or a line feed in an option
// text on as part of an argument.
const std::set<std::string_view> kPathAndNameKeys = {
    "class-path",     "jvm-path",          "working-directory",     "ini-file",
    "stdout-file",    "stderr-file",       "icon",                  "splash.bitmap",
    "archives.files", "service.name",      "service.dependencies",  "service.install-switch",
    "service.uninstall-switch",            "service.run-switch",    "jvm-options",
    "app-options",    "static-options",    "service.start-arguments", "service.stop-arguments"};

// The control characters a double-quoted TOML string makes from a backslash and a letter.
struct ControlEscape {
  char character;
  char letter;
  const char* name;
};
const ControlEscape kControlEscapes[] = {
    {'\b', 'b', "backspace"}, {'\t', 't', "tab"}, {'\n', 'n', "line feed"}, {'\f', 'f', "form feed"},
    {'\r', 'r', "carriage return"}};

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A path or name holding a control character: almost always a Windows path
// whose backslashes TOML read as escapes. The problem in words, with the value
// written the ways TOML keeps its backslashes (with forward slashes too when
// `slashes`); empty when there is none.
std::string ControlCharacterProblem(const std::string& text, bool slashes) {
  auto bad = std::find_if(text.begin(), text.end(), IsControl);
  if (bad == text.end()) return {};
  const ControlEscape* first = nullptr;
  std::string meant;
  bool restorable = text.find_first_of("'\"") == std::string::npos;
  for (char c : text) {
    if (!IsControl(c)) {
      meant += c;
      continue;
    }
    const ControlEscape* escape = nullptr;
    for (const ControlEscape& e : kControlEscapes) {
      if (e.character == c) escape = &e;
    }
    if (escape == nullptr) {
      restorable = false;
      break;
    }
    if (first == nullptr) first = escape;
    meant += '\\';
    meant += escape->letter;
  }
  if (!restorable || first == nullptr) {
    char code[8];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned char>(*bad));
    return std::string("holds the control character ") + code + "; write a Windows path as " +
           (slashes ? kWindowsPathHint : kBackslashPathHint);
  }
  std::string doubled, slashed = meant;
  for (char c : meant) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string ways = slashes ? "'" + meant + "', \"" + doubled + "\" or \"" + slashed + "\""
                             : "'" + meant + "' or \"" + doubled + "\"";
  return std::string("holds a ") + first->name + ", which is what \\" + first->letter +
         " means in a double-quoted string; write " + ways;
}

// The keys the launcher reads on Windows at run time, and where their
// relative paths start.
struct RunTimePath {
  const char* key;
  const char* base;
};
const RunTimePath kRunTimePaths[] = {{"class-path", "the executable's directory"},
                                     {"jvm-path", "the executable's directory"},
                                     {"working-directory", "the executable's directory"},
                                     {"stdout-file", "the working directory"},
                                     {"stderr-file", "the working directory"}};

// The first ';'-separated entry of `text` that is an absolute Linux path.
// "//server/share" is a Windows network path and not one.
std::string LinuxAbsolutePath(const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = std::min(text.find(';', start), text.size());
    std::string_view entry = std::string_view(text).substr(start, end - start);
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    if (!entry.empty() && entry[0] == '/' && (entry.size() == 1 || entry[1] != '/')) return std::string(entry);
    start = end + 1;
  }
  return {};
}

// Edit distance of two keys, ignoring case, a swap of neighbours counting as one edit.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1])) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// "unknown key" and, when there is one, the known key most likely meant:
// the nearest of the same table (for the top level, a table name too), when
// at most a third of the key's letters differ; else the table it belongs in.
// `known` lists the keys of the top level, then those of kTables.
std::string UnknownKeyProblem(const std::set<std::string, std::less<>>* known, std::size_t table, std::string_view key) {
  if (key.size() > 64) return "unknown key";
  std::string prefix = table == 0 ? std::string() : std::string(kTables[table - 1]) + ".";
  std::vector<std::string> candidates;
  for (const std::string& k : known[table]) candidates.push_back(k);
  if (table == 0) {
    for (const char* t : kTables) candidates.push_back(t);
  }
  std::string best;
  std::size_t bestDistance = key.size() / 3 + 1;
  for (const std::string& candidate : candidates) {
    std::size_t distance = EditDistance(key, candidate);
    if (distance < bestDistance) {
      bestDistance = distance;
      bool isTable = table == 0 && !known[0].count(candidate);
      best = isTable ? "[" + candidate + "]" : prefix + candidate;
    }
  }
  if (!best.empty()) return "unknown key, did you mean " + best + "?";
  for (std::size_t other = 0; other < 7; ++other) {
    if (other == table || !known[other].count(key)) continue;
    return other == 0 ? "unknown key here, it belongs at the top level, before the first [table]"
                      : std::string("unknown key here, it belongs in [") + kTables[other - 1] + "]";
  }
  return "unknown key";
}

class ConfigurationReader {
 public:
  explicit ConfigurationReader(const std::filesystem::path& path) : path_(path), directory_(path.parent_path()) {}

  LauncherConfiguration Read() {
    std::vector<std::uint8_t> bytes = ReadWholeFile(path_, kLargestConfiguration, "a configuration file");
    std::string text(bytes.begin(), bytes.end());
    if (int line = BadTableHeaderLine(text)) {
      throw BuildError(PathText(path_) + ":" + std::to_string(line) +
                       ": a table header must name a table (a bare key or a quoted one)");
    }
    if (StandInUse use = FindStandIn(text); use.line != 0) {
      char problem[160];
      std::snprintf(problem, sizeof problem,
                    ": holds U+%X, one of the private-use characters U+%X to U+%X, which a configuration cannot hold",
                    static_cast<unsigned>(use.character), static_cast<unsigned>(kStandInBase),
                    static_cast<unsigned>(kStandInBase + kStandInCount - 1));
      throw BuildError(PathText(path_) + ":" + std::to_string(use.line) + problem);
    }
    text = SwapAwkward(text, false, nullptr);
    toml::table root;
    const std::string pathText = PathText(path_);
    LineKeepingReader reader(text, pathText);
    try {
      // The parser reads through the reference; the reader stays here.
      root = toml::impl::do_parse(std::move(reader));
    } catch (const LibraryCheckError& error) {
      throw LibraryCheckError(pathText + ": the configuration cannot be read near line " +
                                  std::to_string(reader.line()),
                              error.check);
    } catch (const toml::parse_error& error) {
      throw BuildError(PathText(path_) + ":" + std::to_string(error.source().begin.line) + ": " +
                       SwapAwkward(error.description(), true, nullptr) +
                       BackslashHint(error.description()));
    }
    RestoreAwkward(root);
    try {
      return Check(root);
    } catch (const BuildError& error) {
      // Keys are not swapped back in the tree; messages that name one are.
      throw BuildError(SwapAwkward(error.what(), true, nullptr));
    }
  }

  LauncherConfiguration Check(toml::table& root) {
    configuration_.inputFiles.push_back(path_);
    CheckKeys(root);
    // First: it decides which characters every text may hold.
    ReadCodePage(root);

    for (const Setting& s : kSettings) {
      const toml::table* table = TableOf(root, s.table);
      const toml::node* node = table ? table->get(s.key) : nullptr;
      if (node == nullptr) {
        if (s.defaultValue == nullptr) Fail(table ? table->source() : root.source(), s, "is required");
        configuration_.strings[s.id] = s.defaultValue;
        continue;
      }
      CheckPathOrName(*node, FullKey(s.table, s.key));
      configuration_.strings[s.id] = Convert(*node, s);
    }
    CheckService(root);
    ReadArchives(root);
    WarnOfLongExtractionPaths(root);
    ReadSplash(root);
    ReadIcon(root);
    ReadConsole(root);
    ReadVersion(root);
    ReadManifestSettings(root);
    return std::move(configuration_);
  }

 private:
  [[noreturn]] void Fail(const toml::source_region& where, const std::string& key, const std::string& problem) const {
    throw BuildError(PathText(path_) + ":" + std::to_string(where.begin.line) + ": " + key + ": " + problem);
  }
  [[noreturn]] void Fail(const toml::source_region& where, const Setting& s, const std::string& problem) const {
    Fail(where, FullKey(s.table, s.key), problem);
  }
  static std::string FullKey(std::string_view table, std::string_view key) {
    return table.empty() ? std::string(key) : std::string(table) + "." + std::string(key);
  }

  static const toml::table* TableOf(const toml::table& root, std::string_view name) {
    if (name.empty()) return &root;
    return root.get_as<toml::table>(name);
  }

  // Unknown keys and tables that are not tables are errors.
  void CheckKeys(const toml::table& root) {
    std::set<std::string, std::less<>> known[7];
    auto slot = [](std::string_view table) -> std::size_t {
      for (std::size_t i = 0; i < 6; ++i) {
        if (table == kTables[i]) return i + 1;
      }
      return 0;
    };
    for (const Setting& s : kSettings) known[slot(s.table)].insert(s.key);
    known[0].insert({"icon", "console"});
    known[slot("archives")].insert("files");
    known[slot("splash")].insert("bitmap");
    for (const VersionKey& v : kVersionKeys) known[slot("version")].insert(v.key);
    known[slot("manifest")].insert({"execution-level", "dpi-awareness", "code-page"});
    for (const auto& [key, node] : root) {
      std::size_t table = slot(key.str());
      if (table != 0) {
        if (!node.is_table()) Fail(key.source(), std::string(key.str()), "must be a table ([" + std::string(key.str()) + "])");
        for (const auto& [inner, value] : *node.as_table()) {
          if (!known[table].count(inner.str())) {
            Fail(inner.source(), FullKey(key.str(), inner.str()), UnknownKeyProblem(known, table, inner.str()));
          }
        }
      } else if (!known[0].count(key.str())) {
        Fail(key.source(), std::string(key.str()), UnknownKeyProblem(known, 0, key.str()));
      }
    }
  }

  // Refuses control characters in paths and names, and warns of absolute
  // Linux paths among the paths the launcher reads on Windows.
  void CheckPathOrName(const toml::node& node, const std::string& key) {
    const auto* value = node.as_string();
    if (value == nullptr || !kPathAndNameKeys.count(key)) return;
    std::string problem = ControlCharacterProblem(value->get(), key != "jvm-path");
    if (!problem.empty()) Fail(node.source(), key, problem);
    for (const RunTimePath& p : kRunTimePaths) {
      std::string found = key == p.key ? LinuxAbsolutePath(value->get()) : std::string();
      if (found.empty()) continue;
      configuration_.warnings.push_back(PathText(path_) + ":" + std::to_string(node.source().begin.line) + ": " + key +
                                        ": warning: " + found +
                                        " is an absolute Linux path, but the launcher reads it on Windows at run time, "
                                        "where a relative path starts at " + p.base);
    }
  }

  // The service's name and switches as the launcher and Windows use them:
  // each switch is compared whole with one command-line argument, the name
  // becomes a registry key, and the dependencies are a list with no gaps.
  void CheckService(const toml::table& root) {
    const toml::table* table = root.get_as<toml::table>("service");
    const toml::node* nameNode = table ? table->get("name") : nullptr;
    if (nameNode != nullptr) {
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
      if (text.empty()) Fail(node->source(), key, "may not be empty");
      if (std::any_of(text.begin(), text.end(), IsBlank) || text.find('"') != std::string::npos) {
        Fail(node->source(), key, "may not hold a blank or a double quote: the switch is compared with one whole argument");
      }
    }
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
      bool gap = !list.empty() && (list.front() == ';' || list.back() == ';' || list.find(";;") != std::string::npos);
      if (gap) {
        Fail(dependencies->source(), "service.dependencies",
             "has an empty entry (a \";\" at the start or end, or two in a row), which would end the list there");
      }
    }
  }

  // The launcher extracts archives into a folder named after the stored
  // main class; a long class name makes that name or its paths longer than
  // Windows allows, and the extraction fails at every start.
  void WarnOfLongExtractionPaths(const toml::table& root) {
    if (configuration_.archiveResource.streamed.empty()) return;
    const std::string& stored = configuration_.strings[kMainClassId];
    int mode = std::atoi(configuration_.strings[config_id::kExtractionMode].c_str());
    if (mode == 0) return;
    const toml::node* node = root.get("main-class");
    std::string where = PathText(path_) + ":" + std::to_string(node ? node->source().begin.line : 0) + ": main-class: warning: ";
    if (stored.size() > 255) {
      configuration_.warnings.push_back(
          where + "the archives are extracted into a folder named after the main class, whose name of " +
          std::to_string(stored.size()) + " characters is longer than the 255 a file name may have on Windows: "
          "the launcher cannot extract them");
      return;
    }
    // The temporary folder differs on each machine: a typical one stands for it.
    const char kTypicalTemporary[] = "C:\\Users\\USERNAME\\AppData\\Local\\Temp\\";
    std::string directory = ExtractionDirectory(mode, kTypicalTemporary, stored);
    std::size_t longest = 0;
    std::string longestPath;
    for (const std::string& name : archiveNames_) {
      std::string path;
      ComposePath(directory, name, &path, Utf8());
      path += kPartialSuffix;
      std::size_t units = Utf8() ? Utf16Units(path) : path.size();
      if (units > longest) {
        longest = units;
        longestPath = Utf8() ? path : Cp1252ToUtf8(path);
      }
    }
    if (longest > kMaxPathLength) {
      configuration_.warnings.push_back(
          where + "an archive is written as " + longestPath + " (" + std::to_string(longest) +
          " characters) while it is extracted, longer than the " + std::to_string(kMaxPathLength) +
          " a path may have on Windows: the launcher cannot extract it; shorten the main class or the archive's name" +
          (mode == 1 ? std::string() : std::string(", or extract into the executable's directory")));
    }
  }

  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  static std::size_t Utf16Units(const std::string& utf8) {
    auto wide = Utf8ToUtf16(utf8);
    return wide ? wide->size() : utf8.size();
  }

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

  std::string Convert(const toml::node& node, const Setting& s) const {
    const std::string key = FullKey(s.table, s.key);
    switch (s.kind) {
      case Kind::kText:
        return AnsiText(node, key);
      case Kind::kFileName: {
        std::string text = AnsiText(node, key);
        if (text.find_first_of("\\/:") != std::string::npos) Fail(node.source(), key, "must be a plain file name");
        return text;
      }
      case Kind::kFlag:
        return Flag(node, key) ? "1" : "0";
      case Kind::kSeconds: {
        const auto* value = node.as_integer();
        if (value == nullptr) Fail(node.source(), key, "must be an integer");
        if (value->get() < 0 || value->get() > 2147483) Fail(node.source(), key, "must be from 0 to 2147483");
        return std::to_string(value->get());
      }
      case Kind::kChoice: {
        if (const auto* number = node.as_integer()) {
          if (number->get() < INT32_MIN || number->get() > INT32_MAX) Fail(node.source(), key, "is out of range");
          return std::to_string(number->get());
        }
        const auto* value = node.as_string();
        std::string names;
        for (const Choice& c : *s.choices) {
          if (value != nullptr && value->get() == c.name) return c.stored;
          names += names.empty() ? "" : ", ";
          names += std::string("\"") + c.name + "\"";
        }
        Fail(node.source(), key, "must be one of " + names);
      }
      case Kind::kMainClass: {
        std::string name = AnsiText(node, key);
        std::string problem = MainClassProblem(Text(node, key), configuration_.manifest.codePage);
        if (!problem.empty()) Fail(node.source(), key, problem);
        if (name.size() > 255) Fail(node.source(), key, "is longer than 255 characters");
        return ScrambleText(name);
      }
      case Kind::kJniVersion: {
        std::string text = AnsiText(node, key);
        bool ok = text.size() > 2 && text.size() <= 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                  text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
        if (!ok) Fail(node.source(), key, "must be \"0x\" and up to 8 hexadecimal digits, such as \"0x00010006\"");
        return text;
      }
      case Kind::kSearchOrder: {
        std::string text = AnsiText(node, key);
        bool ok = !text.empty() && text.find_first_not_of("012345678") == std::string::npos;
        for (std::size_t i = 0; ok && i < text.size(); ++i) ok = text.find(text[i], i + 1) == std::string::npos;
        if (!ok) Fail(node.source(), key, "must list search steps from \"0\" to \"8\", each at most once");
        return text;
      }
      case Kind::kMessage:
      case Kind::kMessageArg: {
        std::string text = AnsiText(node, key);
        std::string problem = FormatProblem(text, s.kind == Kind::kMessageArg ? 1 : 0);
        if (!problem.empty()) Fail(node.source(), key, problem);
        return text;
      }
    }
    return {};
  }

  std::filesystem::path InputPath(const toml::node& node, const std::string& key) {
    CheckPathOrName(node, key);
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
    resource.data = MakeArchiveResource({});
    if (files == nullptr) return;
    const toml::array* list = files->as_array();
    if (list == nullptr) Fail(files->source(), "archives.files", "must be an array of file names");
    if (list->empty()) return;
    std::map<std::u16string, std::string> names;  // by what NTFS compares, the name as written
    std::uint64_t total = 4;
    ByteWriter header;
    header.U32(static_cast<std::uint32_t>(list->size()));
    for (const toml::node& item : *list) {
      std::filesystem::path path = InputPath(item, "archives.files");
      std::string utf8 = PathText(path.filename());
      std::string lower = utf8;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
      if (lower.size() < 5 || (lower.compare(lower.size() - 4, 4, ".jar") != 0 && lower.compare(lower.size() - 4, 4, ".zip") != 0)) {
        Fail(item.source(), "archives.files", utf8 + " is not a .jar or .zip file");
      }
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
      if (size > 0xFFFFFFFFu || total > 0x70000000u) {
        Fail(item.source(), "archives.files", "the archives are too large for one executable");
      }
      std::uint64_t time = LastWriteTime(path);
      header.Bytes(name->data(), name->size() + 1);
      header.U64(time);
      header.U32(static_cast<std::uint32_t>(size));
      // The first header goes before any file; each later one after the file before it.
      if (resource.streamed.empty()) {
        resource.data = std::move(header.bytes());
      } else {
        resource.streamed.back().after = std::move(header.bytes());
      }
      header = ByteWriter();
      resource.streamed.push_back(Resource::Streamed{StreamedFile{path, size}, {}});
    }
  }

  void ReadSplash(const toml::table& root) {
    const toml::table* table = root.get_as<toml::table>("splash");
    const toml::node* bitmap = table ? table->get("bitmap") : nullptr;
    if (bitmap != nullptr) {
      std::filesystem::path path = InputPath(*bitmap, "splash.bitmap");
      std::string problem;
      configuration_.splashBitmap = BitmapResourceFromFile(ReadWholeFile(path, kLargestPicture, "a splash bitmap"), problem);
      if (!problem.empty()) Fail(bitmap->source(), "splash.bitmap", PathText(path) + " " + problem);
    }
    bool shown = configuration_.strings[config_id::kSplashWaitForWindow] != "0" ||
                 configuration_.strings[config_id::kSplashSeconds] != "0";
    if (shown && configuration_.splashBitmap.empty()) {
      Fail(table->source(), "splash.bitmap", "is required when the splash is shown (seconds or wait-for-window)");
    }
  }

  void ReadIcon(const toml::table& root) {
    const toml::node* icon = root.get("icon");
    if (icon == nullptr) return;
    std::filesystem::path path = InputPath(*icon, "icon");
    std::string problem;
    configuration_.icon = IconResourcesFromFile(ReadWholeFile(path, kLargestPicture, "an icon"), kIconGroupId, problem);
    if (!problem.empty()) Fail(icon->source(), "icon", PathText(path) + " " + problem);
  }

  void ReadConsole(const toml::table& root) {
    const toml::node* console = root.get("console");
    if (console == nullptr) return;
    const auto* value = console->as_boolean();
    if (value == nullptr) Fail(console->source(), "console", "must be true or false");
    configuration_.console = value->get();
  }

  void ReadVersion(const toml::table& root) {
    const toml::table* table = root.get_as<toml::table>("version");
    std::map<std::string, std::string> values;
    for (const VersionKey& v : kVersionKeys) {
      const toml::node* node = table ? table->get(v.key) : nullptr;
      if (node == nullptr) continue;
      std::string text = Text(*node, std::string("version.") + v.key);
      if (!Utf8ToUtf16(text) || text.find('\0') != std::string::npos) {
        Fail(node->source(), std::string("version.") + v.key, "is not valid text");
      }
      if (std::string_view(v.key) == "file-version" || std::string_view(v.key) == "product-version") {
        if (!ParseVersionNumber(text)) {
          Fail(node->source(), std::string("version.") + v.key, "must be one to four numbers from 0 to 65535 separated by dots");
        }
      }
      values[v.key] = text;
    }
    // Defaults: version 1.0.0.0 and the main class's simple name as product.
    if (!values.count("file-version")) values["file-version"] = "1.0.0.0";
    if (!values.count("product-version")) values["product-version"] = values["file-version"];
    if (!values.count("product-name")) {
      std::string plain = DescrambleText(configuration_.strings[kMainClassId].c_str());
      if (!Utf8()) plain = Cp1252ToUtf8(plain);
      values["product-name"] = plain.substr(plain.rfind('.') + 1);
    }
    if (!values.count("file-description")) values["file-description"] = values["product-name"];
    VersionInfo& info = configuration_.version;
    info.fileVersion = *ParseVersionNumber(values["file-version"]);
    info.productVersion = *ParseVersionNumber(values["product-version"]);
    for (const VersionKey& v : kVersionKeys) info.strings.emplace_back(v.resourceName, values[v.key]);
    try {
      MakeVersionResource(info);
    } catch (const BuildError& error) {
      Fail(table ? table->source() : root.source(), "version", error.what());
    }
  }

  // [manifest] code-page; a configuration without it gets UTF-8.
  void ReadCodePage(const toml::table& root) {
    configuration_.manifest.codePage = CodePage::kUtf8;
    const toml::table* table = root.get_as<toml::table>("manifest");
    const toml::node* node = table ? table->get("code-page") : nullptr;
    if (node == nullptr) return;
    auto codePage = CodePageFromName(Text(*node, "manifest.code-page"));
    if (!codePage) Fail(node->source(), "manifest.code-page", "must be \"utf-8\" or \"system\"");
    configuration_.manifest.codePage = *codePage;
  }

  void ReadManifestSettings(const toml::table& root) {
    const toml::table* table = root.get_as<toml::table>("manifest");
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
  std::vector<std::string> archiveNames_;  // as stored, in the launcher's code page
};

bool Owned(const Resource& r) {
  if (r.type.IsName()) return false;
  switch (r.type.id) {
    case kRtString:
    case kRtIcon:
    case kRtGroupIcon:
    case kRtVersion:
    case kRtManifest:
      return true;
    case kRtBitmap:
      return !r.name.IsName() && r.name.id == kSplashBitmapId;
    case kRtRcData:
      return !r.name.IsName() && r.name.id == resource_id::kArchives;
    default:
      return false;
  }
}

Resource Make(std::uint16_t type, std::uint16_t name, std::vector<std::uint8_t> data) {
  Resource r;
  r.type = ResourceKey::Number(type);
  r.name = ResourceKey::Number(name);
  r.language = kNeutralLanguage;
  r.data = std::move(data);
  return r;
}

// A launcher's resources always hold the details dialog and the event log's
// message table; the configuration may replace everything else.
void RequireLauncherResources(const std::vector<Resource>& resources, const std::string& fileName) {
  if (FindResource(resources, kRtDialog, resource_id::kDetailsDialog) == nullptr ||
      FindResource(resources, kRtMessageTable, resource_id::kMessageTable) == nullptr) {
    throw BuildError(fileName + ": not a Vantrel launcher (it lacks the error dialog " +
                     std::to_string(resource_id::kDetailsDialog) + " and the message table " +
                     std::to_string(resource_id::kMessageTable) + ")");
  }
}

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

}  // namespace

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
  std::string stored = codePage == CodePage::kUtf8 ? utf8 : Utf8ToCp1252(utf8).value_or(std::string());
  if (!IsValidJavaClassName(stored, codePage) || !Utf8ToUtf16(utf8)) {
    return "\"" + utf8 + "\" is not a valid Java class name";
  }
  return {};
}

LauncherConfiguration ReadConfigurationFile(const std::filesystem::path& path) {
  return ConfigurationReader(path).Read();
}

LauncherConfiguration DefaultConfiguration(const std::string& mainClass) {
  toml::table root{{"main-class", mainClass}};
  return ConfigurationReader("main-class").Check(root);
}

std::vector<Resource> ApplyConfiguration(std::vector<Resource> resources, LauncherConfiguration& configuration,
                                         const std::string& fileName) {
  RequireLauncherResources(resources, fileName);
  resources.erase(std::remove_if(resources.begin(), resources.end(), Owned), resources.end());
  for (Resource& r : MakeStringTableResources(configuration.strings, configuration.manifest.codePage)) {
    resources.push_back(std::move(r));
  }
  for (const Resource& r : configuration.icon) resources.push_back(r);
  if (!configuration.splashBitmap.empty()) resources.push_back(Make(kRtBitmap, kSplashBitmapId, configuration.splashBitmap));
  Resource archives = std::move(configuration.archiveResource);
  if (archives.data.empty()) archives.data = MakeArchiveResource(configuration.archives);
  archives.type = ResourceKey::Number(kRtRcData);
  archives.name = ResourceKey::Number(resource_id::kArchives);
  archives.language = kNeutralLanguage;
  resources.push_back(std::move(archives));
  resources.push_back(Make(kRtVersion, resource_id::kVersionInfo, MakeVersionResource(configuration.version)));
  std::string manifest = MakeManifest(configuration.manifest);
  resources.push_back(Make(kRtManifest, resource_id::kManifest, std::vector<std::uint8_t>(manifest.begin(), manifest.end())));
  SortResources(resources);
  return resources;
}

LauncherConfiguration ConfigurationFromResources(const std::vector<Resource>& resources, const std::string& fileName) {
  RequireLauncherResources(resources, fileName);
  LauncherConfiguration configuration;
  // The manifest first: its code page says how the texts are encoded.
  if (const Resource* manifest = FindResource(resources, kRtManifest, resource_id::kManifest)) {
    std::string text(manifest->data.begin(), manifest->data.end());
    std::optional<ManifestSettings> settings = ReadManifest(text);
    if (settings) configuration.manifest = *settings;
    // Edited by hand or by another tool: what the launcher does follows it.
    if (!settings) {
      configuration.warnings.push_back(fileName + ": warning: its manifest is not well-formed XML; "
                                       "the manifest settings printed are the builder's defaults");
    } else if (MakeManifest(*settings) != text) {
      configuration.warnings.push_back(fileName + ": warning: its manifest is not one vantrel-build writes; "
                                       "the manifest settings printed are read from it, and a build from them "
                                       "writes the builder's own manifest with those settings");
    }
  }
  configuration.strings = ReadStringTable(resources, fileName, configuration.manifest.codePage);
  if (const Resource* archives = FindResource(resources, kRtRcData, resource_id::kArchives)) {
    configuration.archives = ReadArchiveResource(archives->data, fileName);
    configuration.archiveResource.data = archives->data;
  }
  if (const Resource* bitmap = FindResource(resources, kRtBitmap, kSplashBitmapId)) configuration.splashBitmap = bitmap->data;
  for (const Resource& r : resources) {
    if (!r.type.IsName() && (r.type.id == kRtIcon || r.type.id == kRtGroupIcon)) configuration.icon.push_back(r);
  }
  if (!configuration.icon.empty() && IconFileFromResources(configuration.icon, kIconGroupId).empty()) {
    throw BuildError(fileName + ": malformed icon resources (group " + std::to_string(kIconGroupId) +
                     " is missing, or lists missing images or one image twice)");
  }
  if (const Resource* version = FindResource(resources, kRtVersion, resource_id::kVersionInfo)) {
    if (auto info = ReadVersionResource(version->data)) configuration.version = *info;
  }
  return configuration;
}

std::string PrintConfiguration(const LauncherConfiguration& c, const std::optional<std::filesystem::path>& extract,
                               OutputFiles* outputs) {
  OutputFiles own;
  OutputFiles& files = outputs != nullptr ? *outputs : own;
  std::string out;
  // A stored text (or archive name) as UTF-8.
  auto utf8 = [&c](const std::string& text) {
    return c.manifest.codePage == CodePage::kUtf8 ? text : Cp1252ToUtf8(text);
  };
  auto stored = [&c](std::uint16_t id) -> std::string {
    auto it = c.strings.find(id);
    return it == c.strings.end() ? std::string() : it->second;
  };
  auto value = [&](const Setting& s) -> std::string {
    std::string text = stored(s.id);
    switch (s.kind) {
      case Kind::kFlag:
        return (text.empty() || text[0] != '0') ? "true" : "false";
      case Kind::kSeconds:
        return std::to_string(std::max(0, std::atoi(text.c_str())));
      case Kind::kChoice:
        for (const Choice& choice : *s.choices) {
          if (text == choice.stored) return Quote(choice.name);
        }
        return std::to_string(std::atoi(text.c_str()));
      case Kind::kMainClass:
        return Quote(utf8(DescrambleText(text.c_str())));
      default:
        return Quote(utf8(text));
    }
  };
  std::string currentTable;
  auto section = [&](const std::string& table) {
    if (table == currentTable) return;
    currentTable = table;
    out += "\n[" + table + "]\n";
  };
  out += "# Vantrel launcher configuration\n";
  bool hasFiles = !c.archives.empty() || !c.splashBitmap.empty() || !c.icon.empty();
  if (hasFiles && !extract) out += "# Embedded files are listed in comments; --extract DIR writes them out.\n";
  for (const Setting& s : kSettings) {
    if (*s.table == '\0') out += std::string(s.key) + " = " + value(s) + "\n";
  }
  out += std::string("console = ") + (c.console ? "true" : "false") + "\n";
  if (!c.icon.empty()) {
    if (extract) {
      std::vector<std::uint8_t> file = IconFileFromResources(c.icon, kIconGroupId);
      files.Add(*extract / "icon.ico", file.data(), file.size());
      out += "icon = \"icon.ico\"\n";
    } else {
      out += "# icon: embedded\n";
    }
  }
  for (const char* table : kTables) {
    if (std::string_view(table) == "version" || std::string_view(table) == "manifest") continue;
    section(table);
    if (std::string_view(table) == "archives") {
      if (extract) {
        out += "files = [";
        for (std::size_t i = 0; i < c.archives.size(); ++i) {
          const EmbeddedArchive& a = c.archives[i];
          std::filesystem::path path = *extract / PathFromText(utf8(a.name));
          files.Add(path, a.data.data(), a.data.size()).SetTime(a.lastWriteTime);
          out += (i == 0 ? "" : ", ") + Quote(utf8(a.name));
        }
        out += "]\n";
      } else {
        for (const EmbeddedArchive& a : c.archives) {
          out += "# embedded archive: " + utf8(a.name) + " (" + std::to_string(a.data.size()) + " bytes)\n";
        }
      }
    }
    if (std::string_view(table) == "splash" && !c.splashBitmap.empty()) {
      if (extract) {
        std::vector<std::uint8_t> file = BitmapFileFromResource(c.splashBitmap);
        files.Add(*extract / "splash.bmp", file.data(), file.size());
        out += "bitmap = \"splash.bmp\"\n";
      } else {
        out += "# bitmap: embedded (" + std::to_string(c.splashBitmap.size()) + " bytes)\n";
      }
    }
    for (const Setting& s : kSettings) {
      if (std::string_view(s.table) == table) out += std::string(s.key) + " = " + value(s) + "\n";
    }
  }
  section("version");
  for (const VersionKey& v : kVersionKeys) {
    std::string text;
    for (const auto& [name, content] : c.version.strings) {
      if (name == v.resourceName) text = content;
    }
    if (std::string_view(v.key) == "file-version" && !ParseVersionNumber(text)) text = FormatVersionNumber(c.version.fileVersion);
    if (std::string_view(v.key) == "product-version" && !ParseVersionNumber(text)) {
      text = FormatVersionNumber(c.version.productVersion);
    }
    out += std::string(v.key) + " = " + Quote(text) + "\n";
  }
  section("manifest");
  out += std::string("execution-level = ") + Quote(ExecutionLevelName(c.manifest.executionLevel)) + "\n";
  out += std::string("dpi-awareness = ") + Quote(DpiAwarenessName(c.manifest.dpiAwareness)) + "\n";
  out += std::string("code-page = ") + Quote(CodePageName(c.manifest.codePage)) + "\n";
  if (outputs == nullptr) own.CommitAll();
  return out;
}
