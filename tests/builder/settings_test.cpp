// The list of settings against itself and against docs/configuration.md,
// which describes each key by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "runtime/heap_size.h"
#include "tools/builder/configuration.h"
#include "tools/builder/settings.h"

namespace {

// The rows of each table of the document, by the heading above them
// ("Top level", "`[splash]`"); each row as its cells, the header row first.
using Rows = std::vector<std::vector<std::string>>;

// Returns an empty map when the file cannot be opened, so later lookups find no rows and the tests
// fail on that. A `### ` line names the tables below it, and a `## ` line clears the name, so
// tables under a level-2 heading are filed under the empty string.
std::map<std::string, Rows> DocumentTables(const std::string& path) {
  std::ifstream file(path);
  std::map<std::string, Rows> tables;
  std::string heading, line;
  while (std::getline(file, line)) {
    if (line.starts_with("### ")) heading = line.substr(4);
    if (line.starts_with("## ")) heading.clear();
    // The `|---` separator row is skipped, so each table's first row is its header and every later
    // row is data.
    if (!line.starts_with("| ") || line.starts_with("|---")) continue;
    std::vector<std::string> cells;
    std::size_t start = 1;
    // A cell ends at a '|' outside backticks: values may hold one.
    bool quoted = false;
    // Scanning starts after the leading '|', and text after the last '|' is dropped; for example
    // "| `a|b` | x |" gives the cells "`a|b`" and "x".
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '`') quoted = !quoted;
      if (line[i] == '|' && !quoted) {
        std::string cell = line.substr(start, i - start);
        // On an all-space cell both erases clear it: find_first_not_of gives npos, and
        // find_last_not_of(' ') + 1 wraps to 0.
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
        start = i + 1;
      }
    }
    tables[heading].push_back(cells);
  }
  return tables;
}

// The names in backticks of a cell.
std::set<std::string> Names(const std::string& cell) {
  std::set<std::string> names;
  // Backticks are taken in pairs, so "`a` or `b`" gives {a, b}, and a last unpaired backtick is
  // ignored.
  for (std::size_t start = cell.find('`'); start != std::string::npos; start = cell.find('`', start)) {
    std::size_t end = cell.find('`', start + 1);
    if (end == std::string::npos) break;
    names.insert(cell.substr(start + 1, end - start - 1));
    start = end + 1;
  }
  return names;
}

// An empty table name means a top-level key; any other key is filed under its table written as the
// document's heading, such as "`[splash]`".
std::string Heading(const Setting& s) { return *s.table == '\0' ? "Top level" : "`[" + std::string(s.table) + "]`"; }

// The default as the document writes it: the printed value in backticks
// (messages in plain quotes); empty where the document describes it in words.
std::string DocumentedDefault(const LauncherConfiguration& defaults, const Setting& s) {
  // Without a default value, only the main class and the build file have fixed words. Every other
  // kind returns "", and find("") matches any cell.
  if (s.defaultValue == nullptr) {
    if (s.kind == Kind::kMainClass) return "required";
    return s.kind == Kind::kBuildFile ? "none" : "";
  }
  if (s.kind == Kind::kBuildFiles) return "`[]`";
  std::string printed = PrintedValue(defaults, s);
  // Message values come from PrintedValue already in quotes, so only the other kinds are wrapped
  // in backticks.
  return s.kind == Kind::kMessage || s.kind == Kind::kMessageArg ? printed : "`" + printed + "`";
}

const std::string kDocument = VANTREL_SOURCE_DIR "/docs/configuration.md";

}  // namespace

// An id of 0 means the setting has no string-table entry. Every other id must be unique and must
// lie at kFirst plus a whole number of kStep, up to kLast.
TEST(Settings, StringTableIdentifiersAreDistinctAndOnTheGrid) {
  std::set<unsigned> seen;
  for (const Setting& s : kSettings) {
    if (s.id == 0) continue;
    EXPECT_TRUE(seen.insert(s.id).second) << s.FullKey() << " shares " << s.id;
    EXPECT_GE(s.id, config_id::kFirst) << s.FullKey();
    EXPECT_LE(s.id, config_id::kLast) << s.FullKey();
    EXPECT_EQ((s.id - config_id::kFirst) % config_id::kStep, 0u) << s.FullKey();
  }
}

TEST(Settings, DocumentListsEveryKeyWithItsDefault) {
  std::map<std::string, Rows> tables = DocumentTables(kDocument);
  LauncherConfiguration defaults = DefaultConfiguration("com.example.Main");
  for (const Setting& s : kSettings) {
    const Rows& rows = tables[Heading(s)];
    ASSERT_FALSE(rows.empty()) << kDocument << " has no table under " << Heading(s);
    const std::vector<std::string>& header = rows[0];
    // If no header cell reads "default", find gives end(), and the column equals header.size(),
    // which the next assert catches.
    std::size_t column = std::find(header.begin(), header.end(), "default") - header.begin();
    ASSERT_LT(column, header.size()) << Heading(s) << " has no default column";
    const std::vector<std::string>* row = nullptr;
    for (const auto& r : rows) {
      // The loop does not stop at a match, so the last row that names the key is the one checked.
      if (!r.empty() && Names(r[0]).count(s.key)) row = &r;
    }
    if (row == nullptr) {
      ADD_FAILURE() << kDocument << " does not list " << s.FullKey() << " under " << Heading(s);
      continue;
    }
    std::string expected = DocumentedDefault(defaults, s);
    ASSERT_LT(column, row->size()) << s.FullKey();
    // This is a substring check, so the cell may hold words around the default.
    EXPECT_NE((*row)[column].find(expected), std::string::npos)
        << s.FullKey() << ": the document gives the default " << (*row)[column] << ", the builder " << expected;
  }
}

TEST(Settings, DocumentListsNoKeyTheBuilderLacks) {
  std::map<std::string, Rows> tables = DocumentTables(kDocument);
  std::set<std::string> headings;
  for (const Setting& s : kSettings) headings.insert(Heading(s));
  for (const std::string& heading : headings) {
    const Rows& rows = tables[heading];
    for (std::size_t i = 1; i < rows.size(); ++i) {
      for (const std::string& name : Names(rows[i][0])) {
        // This strips the backticks and brackets from the heading: "`[splash]`" has 10 characters,
        // and substr(2, 6) gives "splash".
        std::string table = heading == "Top level" ? "" : heading.substr(2, heading.size() - 4);
        EXPECT_NE(FindSetting(table, name), nullptr) << heading << " lists " << name << ", which is no key";
      }
    }
  }
}

TEST(Settings, DocumentSaysWhenEachPathIsRead) {
  std::map<std::string, Rows> tables = DocumentTables(kDocument);
  const Rows& rows = tables["Paths: read when building or at run time on Windows"];
  for (const Setting& s : kSettings) {
    // Only settings whose check marks them as paths must appear in the paths table.
    if (s.check == Check::kFree || s.check == Check::kName) continue;
    const std::vector<std::string>* row = nullptr;
    for (const auto& r : rows) {
      if (r.size() >= 2 && Names(r[0]).count(s.FullKey())) row = &r;
    }
    if (row == nullptr) {
      ADD_FAILURE() << "the paths table does not list " << s.FullKey();
      continue;
    }
    // kBuildPath settings must say "when building"; every other path check must say "at run time".
    std::string when = s.check == Check::kBuildPath ? "when building" : "at run time";
    EXPECT_NE((*row)[1].find(when), std::string::npos) << s.FullKey() << " is read " << when;
  }
}

TEST(Settings, The32BitHeapCapDefaultsToTheLaunchersOwn) {
  const Setting* cap = FindSetting("", "max-heap-32bit-mb");
  ASSERT_NE(cap, nullptr);
  // The default is kept as text, so the launcher's constant is compared in its decimal form.
  EXPECT_EQ(cap->defaultValue, std::to_string(kDefault32BitHeapCapMb));
}
