/*
 * Writes a starter TOML configuration: it checks the main class, takes the defaults derived from
 * it, and prints every setting of kSettings in order as its description in comment lines followed
 * by its default value, opening a table header whenever the table changes.
 */
#include "tools/builder/starter.h"

#include <string_view>

#include "tools/builder/build_error.h"
#include "tools/builder/configuration.h"

namespace {

// The description as comment lines.
void AddComment(std::string& out, std::string_view text) {
  // Each line, the last one included even without a newline, becomes "# " plus its text; an empty
  // description adds nothing.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    out += "# ";
    out += text.substr(0, end);
    out += '\n';
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

}  // namespace

std::string StarterConfiguration(const std::string& mainClass) {
  // Checked as the UTF-8 configuration it becomes.
  std::string problem = MainClassProblem(mainClass, CodePage::kUtf8);
  if (!problem.empty()) throw BuildError("--new: " + problem);
  if (mainClass.size() > 255) throw BuildError("--new: the class name is longer than 255 bytes");
  LauncherConfiguration defaults = DefaultConfiguration(mainClass);
  // With no dot, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept; "a.b.Main"
  // gives "Main".
  std::string simpleName = mainClass.substr(mainClass.rfind('.') + 1);
  std::string out =
      "# The launcher of " + mainClass + ", for vantrel-build. Build it with\n"
      "#   vantrel-build --config THIS.toml --output " + simpleName + ".exe\n"
      "# (add --arch x86_64 for a 64-bit launcher). Every key holds its default:\n"
      "# change what you need and delete the rest as you like. docs/configuration.md\n"
      "# describes each key in full.\n\n";
  std::string_view table;
  for (const Setting& s : kSettings) {
    // The table starts empty, so top-level settings get no header as long as they come before any
    // table.
    if (s.table != table) {
      table = s.table;
      out += "\n[" + std::string(table) + "]\n";
    }
    AddComment(out, s.description);
    std::string key = s.key;
    // Files are left out: a list of none, a single one commented out with an example name.
    if (s.kind == Kind::kBuildFiles) {
      out += key + " = []\n";
    } else if (s.kind == Kind::kBuildFile) {
      out += "# " + key + " = " + (key == "icon" ? "\"app.ico\"" : "\"splash.bmp\"") + "\n";
    } else {
      out += key + " = " + PrintedValue(defaults, s) + "\n";
    }
  }
  return out;
}
