// The class path's text work and the PATH extension, on text from the
// configuration, the INI file and the environment. The first byte chooses:
//   0: %NAME% expansion. The rest is "text\0javaHome\0NAME=VALUE\0...": the
//      result must be the text with each reference replaced, and no '%' of
//      the text may reach it.
//   1: the class-path option and the file-name helpers. The rest is
//      "entries\0options\0directory".
//   2: PATH extension. The next two bytes are the limit, the rest is
//      "path\0runtimePath": directories are added deepest first, whole, and
//      the text never passes the limit.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/class_path.h"
#include "base/ansi_text.h"
#include "base/path_list.h"
#include "base/text_buffer.h"

namespace {

std::map<std::string, std::string> environment;

const char* Lookup(const char* name) {
  auto found = environment.find(name);
  return found == environment.end() ? nullptr : found->second.c_str();
}

// The input after the first byte, cut at zero bytes.
std::vector<std::string> Fields(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      fields.emplace_back();
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  return fields;
}

std::string Unquoted(std::string value) {
  if (!value.empty() && value.front() == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"') value.pop_back();
  return value;
}

void CheckBuffer(const TextBuffer& buffer) {
  if (buffer.data == nullptr) {
    if (buffer.length != 0) std::abort();
    return;
  }
  if (buffer.length >= buffer.capacity || buffer.data[buffer.length] != '\0' ||
      std::strlen(buffer.data) > buffer.length)
    std::abort();
}

void CheckExpansion(const std::vector<std::string>& fields) {
  const std::string& text = fields[0];
  std::string javaHome = fields.size() > 1 ? fields[1] : std::string();
  environment.clear();
  for (std::size_t i = 2; i < fields.size(); ++i) {
    std::size_t equals = fields[i].find('=');
    if (equals != std::string::npos) environment[fields[i].substr(0, equals)] = fields[i].substr(equals + 1);
  }
  // The text cut at its '%' signs: odd pieces name variables, and an odd
  // piece that is the last one is literal (no closing '%').
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == '%') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  std::string expected;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i % 2 == 0 || i + 1 == pieces.size()) {
      expected += pieces[i];
    } else if (pieces[i] == "JAVA_HOME") {
      expected += javaHome;
    } else if (const char* value = Lookup(pieces[i].c_str())) {
      if (!pieces[i].empty()) expected += Unquoted(value);
    }
  }
  char* expanded = ExpandReferences(text.c_str(), javaHome.c_str(), Lookup);
  if (expected != expanded) std::abort();
  bool valuesHavePercent = javaHome.find('%') != std::string::npos;
  for (const auto& [name, value] : environment) valuesHavePercent |= value.find('%') != std::string::npos;
  if (!valuesHavePercent && std::strchr(expanded, '%') != nullptr) std::abort();
  std::free(expanded);
}

void CheckOptionAndNames(const std::vector<std::string>& fields) {
  std::string entries = fields[0];
  std::string options = fields.size() > 1 ? fields[1] : std::string();
  std::string directory = fields.size() > 2 ? fields[2] : std::string();

  TextBuffer entryBuffer{};
  AppendText(&entryBuffer, entries.c_str());
  TextBuffer optionBuffer{};
  AppendText(&optionBuffer, options.c_str());
  AppendClassPathOption(&optionBuffer, entryBuffer);
  CheckBuffer(optionBuffer);
  std::string expected = options;
  if (!entries.empty())
    expected += " \"-Djava.class.path=" + entries.substr(0, entries.size() - 1) + "\"";
  if (expected != (optionBuffer.data ? optionBuffer.data : "")) std::abort();
  FreeTextBuffer(&optionBuffer);
  FreeTextBuffer(&entryBuffer);

  TextBuffer unquoted{};
  AppendUnquoted(&unquoted, directory.c_str());
  CheckBuffer(unquoted);
  if (Unquoted(directory) != (unquoted.data ? unquoted.data : "")) std::abort();
  FreeTextBuffer(&unquoted);

  std::string lower = directory.size() >= 4 ? directory.substr(directory.size() - 4) : std::string();
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (IsArchiveFileName(directory.c_str()) != (lower == ".jar" || lower == ".zip")) std::abort();

  std::string trimmed = directory;
  RemoveTrailingSeparator(trimmed.data());
  trimmed.resize(std::strlen(trimmed.c_str()));
  bool hadSeparator = !directory.empty() && (directory.back() == '\\' || directory.back() == '/');
  if (trimmed != (hadSeparator ? directory.substr(0, directory.size() - 1) : directory)) std::abort();
  if (SearchPattern(trimmed.c_str()) != (trimmed == "." ? std::string("*.*") : trimmed + "\\*.*")) std::abort();
}

void CheckPathExtension(std::size_t limit, bool utf8, const std::vector<std::string>& fields) {
  std::string path = fields[0];
  std::string runtimePath = fields.size() > 1 ? fields[1] : std::string();
  // Every parent directory, deepest first, each whole, until one would not fit.
  std::string expected = path;
  if (!expected.empty() && expected.back() != ';') expected += ';';
  for (std::size_t i = runtimePath.size(); i-- > 1;) {
    if (runtimePath[i] != '\\') continue;
    std::string parent = runtimePath.substr(0, i);
    if (Utf16Length(expected, utf8) + Utf16Length(parent, utf8) + 1 > limit) break;
    expected += parent + ";";
  }
  if (Utf16Length(expected, utf8) > limit) expected = path;
  AppendRuntimeDirectories(path, runtimePath, utf8, limit);
  if (path != expected || (Utf16Length(path, utf8) > limit && path != fields[0])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      CheckExpansion(Fields(data + 1, size - 1));
      break;
    case 1:
      CheckOptionAndNames(Fields(data + 1, size - 1));
      break;
    default:
      if (size < 3) return 0;
      // The top bit of the limit's bytes picks UTF-8 or a single-byte code page.
      CheckPathExtension(data[1] | ((data[2] & 0x7F) << 8), (data[2] & 0x80) != 0, Fields(data + 3, size - 3));
      break;
  }
  return 0;
}
