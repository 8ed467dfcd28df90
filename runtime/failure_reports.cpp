/*
 * Builds the text of two failure reports. SearchReport keeps one flat list in which the step
 * markers from BeginStep are followed by skip and take entries. Format walks that list once,
 * placing each entry under the latest step and writing "nothing found" for a step with none. The
 * class-path report takes the last -Djava.class.path= value from the VM option text, splits it on
 * ';', resolves each entry against base and marks the entries the given check reports as missing.
 */
#include "runtime/failure_reports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/command_line.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr char kClassPathPrefix[] = "-Djava.class.path=";

void AppendLine(std::string* text, std::string_view line) {
  text->append(line);
  text->append(kLineEnd);
}

// What detail holds depends on reason. machine is read only for kOtherMachine, required only for
// kTooOld and maxVersion only for kTooNew. A value outside the enum falls through to an empty
// string.
std::string DescribeSkip(SearchSkip reason, const std::string& detail, std::uint16_t machine, JavaVersion required,
                         std::uint16_t ownMachine, std::string_view maxVersion) {
  switch (reason) {
    case SearchSkip::kFileMissing:
      return "file missing";
    case SearchSkip::kOtherMachine:
      return MachineWidth(machine) + " jvm.dll, this launcher is " + MachineWidth(ownMachine);
    case SearchSkip::kPathTooLong:
      return "path too long";
    case SearchSkip::kTooOld:
      return "Java " + detail + " is older than the required " + FormatJavaVersion(required);
    case SearchSkip::kNotAVersion:
      return "\"" + detail + "\" is not a version";
    case SearchSkip::kNoHome:
      return "no " + detail + " value";
    case SearchSkip::kNotSet:
      return "not set";
    case SearchSkip::kTooNew:
      return "Java " + detail + " is newer than the allowed " + std::string(maxVersion);
    case SearchSkip::kNotModular:
      return "Java " + detail + " cannot run a modular application (Java 9 or later)";
  }
  return {};
}

}  // namespace

const char* SearchStepDescription(char step) {
  switch (step) {
    case '0':
      return "the configured jvm-path entries";
    case '1':
      return "registered runtime environments (JavaSoft, IBM, JRockit)";
    case '2':
      return "registered JavaSoft development kits (jre\\bin\\client), then JRockit (jre\\bin\\jrockit)";
    case '3':
      return "registered JavaSoft development kits (jre\\bin\\server)";
    case '4':
      return "registered JavaSoft and IBM development kits (jre\\bin\\classic)";
    case '5':
      return "JAVA_HOME\\jre\\bin\\client\\jvm.dll";
    case '6':
      return "JavaSoft's registry keys of Java 9 and later (JDK, JRE)";
    case '7':
      return "the registry keys of OpenJDK distributions (Eclipse Adoptium, AdoptOpenJDK, Microsoft, Azul Zulu)";
    case '8':
      return "JAVA_HOME (bin\\server, bin\\client, jre\\bin\\server, jre\\bin\\client)";
    default:
      return nullptr;
  }
}

namespace {

// Number formatting by hand: std::to_string and std::snprintf would bring
// mingw's own printf, floating point included, into the launcher (about
// 37 KB), for two numbers in a report.
void AppendDecimal(std::string& text, std::int32_t value) {
  if (value < 0) text += '-';
  // Negating in unsigned keeps INT32_MIN correct: 0u - 0x80000000 is 2147483648. Ten digits hold
  // any 32-bit magnitude. For -42 the code writes '-', stores "24" and emits it reversed as "42".
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  char digits[10];
  int count = 0;
  // The do-while emits "0" for zero.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) text += digits[--count];
}

}  // namespace

std::string FormatJavaVersion(JavaVersion version) {
  std::string text;
  AppendDecimal(text, version.major);
  // For example, {1,8} gives "1.8", {9,0} gives "9" and {11,2} gives "11.2".
  if (version.major <= 1 || version.minor != 0) {
    text += '.';
    AppendDecimal(text, version.minor);
  }
  return text;
}

std::string MachineWidth(std::uint16_t machine) {
  if (machine == 0x014C) return "32-bit";
  if (machine == 0x8664) return "64-bit";
  std::string text = "machine 0x";
  // Emits four hex digits, from the top nibble down, so 0x01C4 becomes "machine 0x01C4".
  for (int shift = 12; shift >= 0; shift -= 4) text += "0123456789ABCDEF"[(machine >> shift) & 0xF];
  return text;
}

void SearchReport::BeginStep(char step) {
  // Because unknown characters are dropped here, Format never gets a null description for a step
  // entry.
  if (SearchStepDescription(step) == nullptr) return;
  entries_.push_back({true, false, step, SearchSkip::kFileMissing, 0, {}, {}});
}

void SearchReport::Skip(SearchSkip reason, std::string_view subject, std::string_view detail,
                        std::uint16_t machine) {
  // A registry step tries the version named by CurrentVersion and then
  // every version key, so it meets that one twice: it is told once.
  for (auto entry = entries_.rbegin(); entry != entries_.rend() && !entry->isStep; ++entry) {
    // The scan stops at the latest step marker, so the same subject passed over in another step is
    // recorded again. machine is not compared.
    if (entry->reason == reason && entry->subject == subject && entry->detail == detail) return;
  }
  entries_.push_back({false, false, 0, reason, machine, std::string(subject), std::string(detail)});
}

void SearchReport::Take(std::string_view path) {
  // A taken entry keeps the path as its subject. Format prints it with the launcher's own width.
  entries_.push_back({false, true, 0, SearchSkip::kFileMissing, 0, std::string(path), {}});
}

std::string SearchReport::Format(std::string_view searchOrder, JavaVersion required, std::uint16_t ownMachine,
                                 std::string_view maxVersion) const {
  std::string text = "Java runtime search (order \"";
  text.append(searchOrder);
  text += "\", Java " + FormatJavaVersion(required) + " or later, ";
  if (!maxVersion.empty()) (text += "at most ").append(maxVersion) += ", ";
  text += MachineWidth(ownMachine) + "):";
  text += kLineEnd;
  // Any entries recorded before the first step are printed with no step heading.
  bool anyStep = false;
  bool stepEmpty = false;
  for (const Entry& entry : entries_) {
    if (entry.isStep) {
      if (stepEmpty) AppendLine(&text, "  nothing found");
      AppendLine(&text, std::string("Step ") + entry.step + ": " + SearchStepDescription(entry.step));
      anyStep = true;
      stepEmpty = true;
      continue;
    }
    AppendLine(&text, "  " + entry.subject + ": " +
                          (entry.taken ? "taken, " + MachineWidth(ownMachine)
                                       : DescribeSkip(entry.reason, entry.detail, entry.machine, required, ownMachine,
                                                             maxVersion)));
    stepEmpty = false;
  }
  if (stepEmpty) AppendLine(&text, "  nothing found");
  if (!anyStep) AppendLine(&text, "No search step is configured.");
  return text;
}

std::string ClassPathOfOptions(const char* options) {
  int count = 0;
  char** tokens = nullptr;
  SplitCommandLine(options, &count, &tokens, false);
  std::string classPath;
  for (int i = 0; i < count; ++i) {
    // sizeof minus 1 leaves out the NUL. A later match overwrites classPath, so the last option
    // wins.
    if (std::strncmp(tokens[i], kClassPathPrefix, sizeof kClassPathPrefix - 1) == 0) {
      classPath = tokens[i] + sizeof kClassPathPrefix - 1;
    }
  }
  FreeArguments(count, tokens);
  return classPath;
}

std::string ResolveAgainst(std::string_view base, const std::string& entry) {
  // entry must not be empty. FormatClassPathReport skips empty entries before calling this.
  bool rooted = entry[0] == '\\' || entry[0] == '/';
  // These are returned unchanged: any entry when base is empty, a drive entry such as "D:x", and
  // an entry starting with two slashes or a lone slash.
  if (base.empty() || (entry.size() >= 2 && entry[1] == ':') || (rooted && (entry.size() < 2 || entry[1] == '\\' || entry[1] == '/'))) {
    return entry;
  }
  // With base "C:\app", the entry "\lib\a.jar" becomes "C:\lib\a.jar". If base has no drive
  // letter, the entry is kept as it is.
  if (rooted) return base.size() >= 2 && base[1] == ':' ? std::string(base.substr(0, 2)) + entry : entry;
  std::string resolved(base);
  // base is not empty here, so back() is valid. The entry "lib\a.jar" becomes "C:\app\lib\a.jar".
  if (resolved.back() != '\\' && resolved.back() != '/') resolved += '\\';
  return resolved + entry;
}

std::string FormatClassPathReport(const std::string& classPath, std::string_view base, PathExists exists) {
  std::string text = "Class path given to the Java VM:";
  text += kLineEnd;
  bool any = false;
  std::size_t start = 0;
  // The `<=` test handles the text after the last ';'. For "a;;b" the loop yields "a", ""
  // (skipped) and "b", then start becomes size+1 and the loop ends.
  while (start <= classPath.size()) {
    std::size_t end = classPath.find(';', start);
    if (end == std::string::npos) end = classPath.size();
    std::string entry = classPath.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    any = true;
    AppendLine(&text, "  " + entry + (exists(ResolveAgainst(base, entry).c_str()) ? "" : "  <- does not exist"));
  }
  if (!any) AppendLine(&text, "  (none)");
  return text;
}
