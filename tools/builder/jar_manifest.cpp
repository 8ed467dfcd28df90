/*
 * Finds the jar that holds the configured main class and turns the module options of its manifest
 * into java9 options. ApplyJarManifest searches the streamed archive resources first, then each
 * class-path entry, through ReadManifestIfHolds. That function locates the zip directory, checks
 * for the class's member and reads META-INF/MANIFEST.MF with ReadMember. The manifest text then
 * passes through ParseManifestMainSection into attributes, through OptionsFromManifest into
 * options and warnings, and through AppendOptions into the stored option string. A damaged
 * manifest throws BuildError naming the jar, while attributes that cannot be applied only become
 * warnings.
 */
#include "tools/builder/jar_manifest.h"

#include <zlib.h>

#include <algorithm>
#include <set>

#include "base/command_line.h"
#include "config/resource_ids.h"
#include "config/scramble.h"
#include "tools/builder/build_error.h"
#include "tools/builder/configuration.h"
#include "tools/builder/cp1252.h"
#include "tools/builder/file_io.h"
#include "tools/builder/zip_directory.h"

namespace {

bool IsHeaderNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Lowers A-Z only; names are compared with case ignored for ASCII letters alone.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Fills `problem` with "line N <what>" and returns false, so a parser can refuse in one statement.
bool Refuse(std::string* problem, unsigned line, const char* what) {
  *problem = "line " + std::to_string(line) + " " + what;
  return false;
}

// A value's words, split at spaces as `java -jar` splits them.
std::vector<std::string_view> Words(std::string_view value) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < value.size()) {
    std::size_t end = value.find(' ', at);
    if (end == std::string_view::npos) end = value.size();
    // A run of spaces yields no empty words: "a/b  c/d" gives "a/b" and "c/d".
    if (end > at) words.push_back(value.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// "module/package", as an option's value can hold it.
bool IsModuleAndPackage(std::string_view word) {
  // Needs exactly one '/', neither first nor last: "java.base/java.lang" passes, while
  // "java.base/" and "a/b/c" fail. Control characters, '"', '=' and DEL are refused too.
  std::size_t slash = word.find('/');
  if (slash == 0 || slash == std::string_view::npos || slash + 1 == word.size()) return false;
  if (word.find('/', slash + 1) != std::string_view::npos) return false;
  return std::none_of(word.begin(), word.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '=' || c == 0x7F; });
}

std::string Trimmed(std::string_view value) {
  std::size_t first = value.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(value.substr(first, value.find_last_not_of(' ') - first + 1));
}

[[noreturn]] void FailManifest(const std::filesystem::path& jar, const std::string& why) {
  throw BuildError(PathText(jar) + ": cannot read META-INF/MANIFEST.MF: " + why);
}

// The member's bytes, inflated when deflated, checked against its size and CRC.
std::string ReadMember(InputFile& file, const std::filesystem::path& jar, const ZipMember& member) {
  // Bit 0 of the general-purpose flags marks an encrypted member.
  if (member.flags & 1) FailManifest(jar, "it is encrypted");
  if (member.method != 0 && member.method != 8) {
    FailManifest(jar, "it is compressed with method " + std::to_string(member.method) +
                          "; only stored (0) and deflated (8) members can be read");
  }
  // Deflate's stored blocks add 5 bytes to each 65535: a larger input cannot
  // inflate to a manifest of the largest size.
  constexpr std::size_t kLargestInput = kLargestJarManifest + kLargestJarManifest / 8192 + 64;
  // Both sizes are checked before anything is read, so a directory entry cannot make the builder
  // allocate more than this.
  if (member.uncompressedSize > kLargestJarManifest || member.compressedSize > kLargestInput) {
    FailManifest(jar, "it is larger than " + SizeText(kLargestJarManifest) + ", the most a manifest may be");
  }
  // A stored member's data is the text itself, so its two sizes must agree.
  if (member.method == 0 && member.compressedSize != member.uncompressedSize) {
    FailManifest(jar, "its sizes in the central directory differ, which a stored member's cannot");
  }
  std::string problem;
  std::uint64_t dataOffset = 0;
  // The local header is read only as far as the file goes, so a member near the end does not make
  // Read throw. LocateZipMemberData judges whether enough is there.
  std::uint64_t headerEnd = std::min<std::uint64_t>(file.Size(), std::uint64_t{member.localHeaderOffset} + kZipLocalHeaderSize);
  std::string header = file.Read(member.localHeaderOffset, static_cast<std::size_t>(headerEnd - member.localHeaderOffset));
  if (!LocateZipMemberData(header, member, file.Size(), &dataOffset, &problem)) FailManifest(jar, problem);
  std::string data = file.Read(dataOffset, member.compressedSize);
  std::string text;
  if (member.method == 0) {
    text = std::move(data);
  } else {
    // Room for one byte more than the directory states: a stream that fills
    // it is longer than it says.
    text.assign(member.uncompressedSize + std::size_t{1}, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) FailManifest(jar, "zlib cannot start");
    stream.next_in = reinterpret_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = static_cast<uInt>(text.size());
    int result = inflate(&stream, Z_FINISH);
    std::size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (result == Z_DATA_ERROR) FailManifest(jar, "its deflated data is damaged");
    // Damaged data is caught first. A full buffer without the stream's end means the data is too
    // long; an end not reached with room left means it is cut short.
    if (result != Z_STREAM_END && stream.avail_out == 0) FailManifest(jar, "it inflates to more than the size its directory entry states");
    if (result != Z_STREAM_END) FailManifest(jar, "its deflated data ends early");
    if (produced != member.uncompressedSize) FailManifest(jar, "it inflates to another size than its directory entry states");
    text.resize(produced);
  }
  // The CRC is checked over the final text, whether it was stored or inflated.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  if (crc != member.crc32) FailManifest(jar, "its CRC-32 does not match its data");
  return text;
}

// More files than any application's class path holds: a folder entry that
// leads to a larger tree is read no further.
constexpr std::size_t kMostClassPathFiles = 10000;

bool IsArchiveName(const std::filesystem::path& path) {
  std::string extension = PathText(path.extension());
  return SameIgnoringCase(extension, ".jar") || SameIgnoringCase(extension, ".zip");
}

// The files a class-path entry stands for at build time: the first of
// `bases` / entry that exists, a folder giving every archive below it in
// name order. Entries with %NAME% depend on the user's computer: none.
std::vector<std::filesystem::path> ClassPathFiles(std::string entry, const std::vector<std::filesystem::path>& bases) {
  // An empty entry names nothing, and '%' marks a value expanded on the user's computer, so
  // neither has files here.
  if (entry.empty() || entry.find('%') != std::string::npos) return {};
#ifndef _WIN32
  // Backslashes become '/' so that the entry splits into path components outside Windows.
  std::replace(entry.begin(), entry.end(), '\\', '/');
#endif
  std::error_code error;
  // The first base where the entry exists wins, even when it is a folder holding no archives.
  for (const std::filesystem::path& base : bases) {
    std::filesystem::path path = base / PathFromText(entry);
    if (std::filesystem::is_regular_file(path, error)) return {path};
    if (!std::filesystem::is_directory(path, error)) continue;
    std::vector<std::filesystem::path> files;
    std::filesystem::recursive_directory_iterator it(path, error), end;
    // The walk stops at the first error or at kMostClassPathFiles. Sorting makes the order
    // independent of the order the directory is listed in.
    for (; !error && it != end && files.size() < kMostClassPathFiles; it.increment(error)) {
      if (it->is_regular_file(error) && IsArchiveName(it->path())) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  return {};
}

}  // namespace

bool ParseManifestMainSection(std::string_view text, std::vector<ManifestAttribute>* attributes,
                              std::string* problem) {
  attributes->clear();
  std::size_t at = 0;
  unsigned line = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(at, end - at);
    // Lines end at CRLF, CR or LF. When the last line has no ending, `at` passes the end and the
    // loop stops.
    at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    ++line;
    if (content.empty()) break;  // the end of the main section
    if (content[0] == ' ') {
      if (attributes->empty()) return Refuse(problem, line, "continues no header");
      // The leading space is dropped and the rest joins the value directly: "Name: ab" followed by
      // " cd" gives "abcd".
      attributes->back().value += content.substr(1);
      continue;
    }
    std::size_t colon = content.find(':');
    bool named = colon != std::string_view::npos && colon > 0 &&
                 std::all_of(content.begin(), content.begin() + colon, IsHeaderNameCharacter);
    // A line needs a name of letters, digits, '-' and '_', then ':' and a space. On refusal the
    // partial list is cleared, so callers never see half a section.
    if (!named || content.substr(colon + 1, 1) != " ") {
      attributes->clear();
      return Refuse(problem, line, "is not \"Name: value\"");
    }
    attributes->push_back({std::string(content.substr(0, colon)), std::string(content.substr(colon + 2))});
  }
  return true;
}

ManifestOptions OptionsFromManifest(const std::vector<ManifestAttribute>& attributes) {
  ManifestOptions result;
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    const ManifestAttribute& a = attributes[i];
    // A name given twice: the later value holds, as in a map.
    bool repeated = std::any_of(attributes.begin() + i + 1, attributes.end(),
                                [&a](const ManifestAttribute& b) { return SameIgnoringCase(a.name, b.name); });
    // Only the last of a repeated name is processed; earlier ones give neither options nor
    // warnings.
    if (repeated) continue;
    auto notApplied = [&result, &a](std::string_view value, const char* why) {
      result.notApplied.push_back(a.name + " " + std::string(value) + " is not applied: " + why);
    };
    // Each word becomes its own option: "Add-Opens: a/b c" gives --add-opens=a/b=ALL-UNNAMED and a
    // warning for "c". Any attribute not named here is ignored without a warning.
    bool opens = SameIgnoringCase(a.name, "Add-Opens");
    if (opens || SameIgnoringCase(a.name, "Add-Exports")) {
      for (std::string_view word : Words(a.value)) {
        if (IsModuleAndPackage(word)) {
          result.options.push_back((opens ? "--add-opens=" : "--add-exports=") + std::string(word) + "=ALL-UNNAMED");
        } else {
          notApplied(word, "not a module/package pair");
        }
      }
    } else if (SameIgnoringCase(a.name, "Enable-Native-Access")) {
      std::string value = Trimmed(a.value);
      if (value == "ALL-UNNAMED") {
        result.options.push_back("--enable-native-access=ALL-UNNAMED");
      } else {
        notApplied(value, "the value can only be ALL-UNNAMED");
      }
    } else if (SameIgnoringCase(a.name, "Launcher-Agent-Class")) {
      notApplied(Trimmed(a.value), "the launcher starts no agent named by a manifest");
    } else if (SameIgnoringCase(a.name, "SplashScreen-Image")) {
      notApplied(Trimmed(a.value), "give the launcher's splash as [splash] bitmap");
    }
  }
  return result;
}

// The existing string is split with SplitCommandLine to learn which tokens it holds. An added
// option equal to one of those, or to one added before it, is skipped. For example, "-Xmx1g" with
// two copies of --add-opens=a/b=ALL-UNNAMED gives "-Xmx1g --add-opens=a/b=ALL-UNNAMED".
std::string AppendOptions(const std::string& options, const std::vector<std::string>& added) {
  int count = 0;
  char** tokens = nullptr;
  SplitCommandLine(options.c_str(), &count, &tokens, false);
  std::set<std::string> held(tokens, tokens + count);
  FreeArguments(count, tokens);
  std::string result = options;
  for (const std::string& option : added) {
    if (!held.insert(option).second) continue;
    if (!result.empty()) result += ' ';
    result += option;
  }
  return result;
}

// "com.example.Main" becomes "com/example/Main.class", which is compared with member names
// exactly.
std::string ClassEntryName(std::string_view className) {
  std::string name(className);
  std::replace(name.begin(), name.end(), '.', '/');
  return name + ".class";
}

// Returns nullopt when the zip directory cannot be read or no member has the class's exact name.
// Returns an empty string when the class is there without a manifest, and otherwise the manifest's
// text.
std::optional<std::string> ReadManifestIfHolds(const std::filesystem::path& jar, const std::string& classEntry) {
  InputFile file(jar);
  std::uint64_t tailSize = std::min<std::uint64_t>(file.Size(), kZipTailSize);
  std::string tail = file.Read(file.Size() - tailSize, static_cast<std::size_t>(tailSize));
  ZipDirectoryPlace place;
  std::string problem;
  if (!FindZipDirectory(tail, file.Size(), &place, &problem)) return std::nullopt;
  std::vector<ZipMember> members;
  if (!ParseZipDirectory(file.Read(place.offset, place.size), place, &members, &problem)) return std::nullopt;
  auto named = [&members](auto matches) { return std::find_if(members.begin(), members.end(), matches); };
  if (named([&classEntry](const ZipMember& m) { return m.name == classEntry; }) == members.end()) return std::nullopt;
  // Found as `java -jar` finds it: in any case.
  auto manifest = named([](const ZipMember& m) { return SameIgnoringCase(m.name, "META-INF/MANIFEST.MF"); });
  if (manifest == members.end()) return std::string();
  return ReadMember(file, jar, *manifest);
}

void ApplyJarManifest(LauncherConfiguration& c, const std::filesystem::path& outputDirectory) {
  if (!c.applyJarManifest) return;
  // Stored strings are in UTF-8 or Windows-1252, as the configured code page says, and are brought
  // to UTF-8 to match member names and paths.
  auto utf8 = [&c](const std::string& stored) {
    return c.manifest.codePage == CodePage::kUtf8 ? stored : Cp1252ToUtf8(stored);
  };
  // The main class is passed through DescrambleText before use; the class path is read as stored.
  const std::string classEntry = ClassEntryName(utf8(DescrambleText(c.strings[config_id::kMainClass].c_str())));
  std::optional<std::string> manifest;
  std::filesystem::path jar;
  for (const Resource::Streamed& archive : c.archiveResource.streamed) {
    jar = archive.file.path;
    if ((manifest = ReadManifestIfHolds(jar, classEntry))) break;
  }
  const std::string classPath = utf8(c.strings[config_id::kClassPath]);
  // Entries split at ';'. The `<=` lets an empty class path, or a trailing ';', yield one empty
  // entry, which ClassPathFiles ignores.
  for (std::size_t at = 0; !manifest && at <= classPath.size();) {
    std::size_t end = std::min(classPath.find(';', at), classPath.size());
    for (const std::filesystem::path& file : ClassPathFiles(classPath.substr(at, end - at), {outputDirectory, c.directory})) {
      jar = file;
      // Every jar examined is added to inputFiles, up to and including the one that holds the
      // class.
      c.inputFiles.push_back(jar);
      if ((manifest = ReadManifestIfHolds(jar, classEntry))) break;
    }
    at = end + 1;
  }
  // When no jar holds the class, or the one that does has no manifest, the configuration is left
  // unchanged.
  if (!manifest || manifest->empty()) return;
  std::vector<ManifestAttribute> attributes;
  std::string problem;
  if (!ParseManifestMainSection(*manifest, &attributes, &problem)) {
    throw BuildError(PathText(jar) + ": cannot read META-INF/MANIFEST.MF: its " + problem);
  }
  ManifestOptions found = OptionsFromManifest(attributes);
  for (const std::string& line : found.notApplied) c.warnings.push_back(PathText(jar) + ": " + line);
  std::string& options = c.strings[config_id::kJava9Options];
  options = AppendOptions(options, found.options);
  // An option string longer than 65535 characters, counting the manifest's options, is refused
  // rather than stored.
  if (options.size() > 65535) {
    throw BuildError(PathText(jar) + ": java9-options with the options of its manifest are longer than 65535 characters");
  }
}
