#pragma once

#include <optional>
#include <string>
#include <vector>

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
  // entry holds it; `unreadable` is set when an entry holds it but its bytes
  // cannot be had (an archive member that is compressed, say).
  std::optional<std::string> Read(const std::string& name, bool* unreadable = nullptr) const;

 private:
  struct ArchiveMember {
    std::string name;
    unsigned method = 0;  // 0 stored, 8 deflated
    unsigned long compressedSize = 0;
    unsigned long localHeaderOffset = 0;
  };
  struct Entry {
    std::string path;
    bool isArchive = false;
    std::vector<ArchiveMember> members;  // archives only, read once
  };

  std::vector<Entry> entries_;
};

// The members listed in the central directory of the archive at `path`
// (names only, in directory order); empty when it is not a readable archive.
std::vector<std::string> ListArchive(const std::string& path);
