#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/builder/zip_directory.h"

// Looks up files the way a Java runtime's application class loader does:
// through the entries of java.class.path, each a directory or a .jar/.zip
// archive. Paths and names are UTF-8; names use '/' (a/b/Main.class).
class ClassPath {
 public:
  ClassPath() = default;
  // `text` is the value of java.class.path; `separator` is ';' on Windows.
  ClassPath(const std::string& text, char separator);

  // Whether an entry holds `name`.
  bool Contains(const std::string& name) const;

  // The location of the first entry that holds `name` as a Java code source
  // URL ("file:/C:/classes/", "file:/C:/lib/a.jar"); empty when none does.
  std::string CodeSource(const std::string& name) const;

  // The bytes of `name` from the first entry that holds it. nullopt when no
  // entry holds it; `unreadable` then says why when an entry holds it but
  // its bytes cannot be had ("it is compressed", say), and is empty
  // otherwise.
  std::optional<std::string> Read(const std::string& name, std::string* unreadable = nullptr) const;

  // One line per archive entry that could not be read as an archive, its
  // path and why ("C:\lib\a.jar: no end record"). Such an entry holds
  // nothing, as a real runtime passes over an archive it cannot open.
  std::vector<std::string> RefusedArchives() const;

 private:
  struct Entry {
    std::string path;
    bool isArchive = false;
    std::vector<ZipMember> members;  // archives only, read once
    std::string refusal;             // why an archive holds nothing
  };

  std::vector<Entry> entries_;
};

// The members listed in the central directory of the archive at `path`
// (names only, in directory order); empty when it is not a readable archive.
std::vector<std::string> ListArchive(const std::string& path);
