/*
 * Text helpers for building Java VM options. They recognize .jar and .zip names, build directory
 * search patterns, and append quoted class-path and module options to a TextBuffer. They also
 * expand %NAME% references: JAVA_HOME takes the given home, and other names go through the lookup
 * with one pair of surrounding quotes removed.
 */
#include "runtime/class_path.h"

#include <cstdlib>
#include <cstring>

#include "base/allocation.h"

namespace {

constexpr char kOptionOpening[] = " \"-Djava.class.path=";
constexpr char kJavaHome[] = "JAVA_HOME";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Only the text is lowered, so the suffix must be given in lower case; a suffix of ".JAR" would
// never match.
bool EndsWithIgnoringCase(const char* text, std::size_t length, const char* suffix) {
  std::size_t suffixLength = std::strlen(suffix);
  if (length < suffixLength) return false;
  const char* tail = text + length - suffixLength;
  for (std::size_t i = 0; i < suffixLength; ++i) {
    if (Lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

// A new malloc'ed copy of the buffer's text (an empty text for an empty buffer).
char* TakeCopy(const TextBuffer& buffer) {
  char* copy = static_cast<char*>(AllocateZeroed(buffer.length + 1, 1));
  if (buffer.length != 0) std::memcpy(copy, buffer.data, buffer.length);
  return copy;
}

}  // namespace

bool IsArchiveFileName(const char* name) {
  std::size_t length = std::strlen(name);
  return EndsWithIgnoringCase(name, length, ".jar") || EndsWithIgnoringCase(name, length, ".zip");
}

void RemoveTrailingSeparator(char* directory) {
  std::size_t length = std::strlen(directory);
  if (length != 0 && (directory[length - 1] == '\\' || directory[length - 1] == '/')) {
    directory[length - 1] = '\0';
  }
}

std::string SearchPattern(const char* directory) {
  // The current directory gets a bare pattern, so the pattern carries no directory part.
  if (std::strcmp(directory, ".") == 0) return "*.*";
  std::string pattern(directory);
  pattern += "\\*.*";
  return pattern;
}

void AppendClassPathOption(TextBuffer* options, const TextBuffer& entries) {
  if (entries.length == 0) return;
  AppendText(options, kOptionOpening);
  // Each entry is followed by ';', so the length is at least 1 here and the last separator is
  // dropped: "a.jar;b.jar;" gives -Djava.class.path=a.jar;b.jar.
  AppendText(options, entries.data, entries.length - 1);  // without the final ';'
  AppendText(options, "\"");
}

void AppendModuleOptions(TextBuffer* options, const char* modulePath, const char* mainModule) {
  if (mainModule[0] == '\0') return;
  if (modulePath[0] != '\0') {
    AppendText(options, " \"--module-path=");
    AppendText(options, modulePath);
    AppendText(options, "\"");
  }
  const char* slash = std::strchr(mainModule, '/');
  AppendText(options, " \"-Djdk.module.main=");
  // Only the module name before '/' is used: "app/com.x.Main" gives -Djdk.module.main=app.
  AppendText(options, mainModule, slash != nullptr ? static_cast<std::size_t>(slash - mainModule) : std::strlen(mainModule));
  AppendText(options, "\"");
}

void AppendUnquoted(TextBuffer* buffer, const char* value) {
  if (value == nullptr) return;
  std::size_t length = std::strlen(value);
  if (length != 0 && value[0] == '"') {
    ++value;
    --length;
  }
  if (length != 0 && value[length - 1] == '"') --length;
  AppendText(buffer, value, length);
}

char* ExpandReferences(const char* text, const char* javaHome, EnvironmentLookup lookup) {
  TextBuffer result{};
  std::string name;
  const char* segment = text;
  bool insideReference = false;
  // Each '%' toggles between literal text and a name. For example, "%JAVA_HOME%\bin;x" with the
  // home C:\j gives "C:\j\bin;x".
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at != '%') continue;
    if (!insideReference) {
      AppendText(&result, segment, static_cast<std::size_t>(at - segment));
    } else {
      name.assign(segment, static_cast<std::size_t>(at - segment));
      if (name == kJavaHome) {
        AppendText(&result, javaHome);
      } else if (!name.empty()) {  // "%%" names nothing
        AppendUnquoted(&result, lookup(name.c_str()));
      }
    }
    insideReference = !insideReference;
    segment = at + 1;
  }
  // What follows the last '%' is literal, also after an unmatched one.
  AppendText(&result, segment);
  // The caller owns the returned copy; the working buffer is freed here.
  char* expanded = TakeCopy(result);
  FreeTextBuffer(&result);
  return expanded;
}
