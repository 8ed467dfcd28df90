/*
 * Checks the helpers that build a runtime's option string. ExpandReferences replaces %NAME%
 * references, taking JAVA_HOME from the given home and every other name from the lookup callback.
 * The tests also cover trimming one quote from each end of a value, recognising archive names,
 * trimming a trailing separator and building search patterns. Class path and module options are
 * appended to a TextBuffer; each buffer starts zeroed, is filled with AppendText and the other
 * helpers, and is released with FreeTextBuffer.
 */
#include "runtime/class_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// ExpandReferences returns heap text, which is copied and then released with std::free. The lambda
// turns each name into std::getenv, so the VT_ variables set by the test are what it sees.
std::string Expand(const char* text, const char* javaHome) {
  char* expanded = ExpandReferences(text, javaHome, [](const char* name) -> const char* { return std::getenv(name); });
  std::string result = expanded;
  std::free(expanded);
  return result;
}

TEST(ExpandReferences, ReplacesEveryReference) {
  // setenv changes this process's environment before the cases run. Lowercase java_home is set so
  // the test can show it is looked up as an ordinary variable and not matched to JAVA_HOME.
  setenv("VT_LIB", "C:\\lib", 1);
  setenv("VT_QUOTED", "\"C:\\Program Files\\x\"", 1);
  setenv("java_home", "C:\\lower", 1);
  unsetenv("VT_UNSET");
  struct Case {
    const char* text;
    const char* expected;
  };
  // The unusual cases trace as follows. A quoted value loses its quotes, an unset name gives
  // nothing, and %% is an empty name. An unclosed % only drops the percent sign: "abc%def" gives
  // "abcdef", and "x%" gives "x".
  const Case cases[] = {
      {"-Xmx256m", "-Xmx256m"},
      {"", ""},
      {"%VT_LIB%\\a.jar", "C:\\lib\\a.jar"},
      {"%JAVA_HOME%\\lib\\tools.jar", "C:\\jdk\\lib\\tools.jar"},
      {"%java_home%\\x", "C:\\lower\\x"},  // another case: an ordinary variable
      {"[%VT_QUOTED%]", "[C:\\Program Files\\x]"},
      {"a%VT_UNSET%b", "ab"},
      {"a%%b", "ab"},
      {"abc%def", "abcdef"},
      {"%VT_LIB%%VT_LIB%", "C:\\libC:\\lib"},
      {"x%", "x"},
      {"%", ""},
  };
  // Every case expands with C:\jdk as the recorded home, so only %JAVA_HOME% depends on it.
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text, "C:\\jdk"), c.expected) << c.text;
  // No Java home recorded: the reference becomes empty.
  EXPECT_EQ(Expand("%JAVA_HOME%\\lib\\tools.jar", ""), "\\lib\\tools.jar");
}

TEST(AppendUnquoted, DropsOneQuoteAtEachEnd) {
  struct Case {
    const char* value;
    const char* expected;
  };
  // A lone quote is both the first and the last character, so it goes and leaves nothing. With
  // ""a"" only the outer pair goes, and a quote inside the text stays.
  const Case cases[] = {
      {nullptr, ""},         {"", ""},         {"\"", ""},     {"\"\"", ""},
      {"\"C:\\x\"", "C:\\x"}, {"\"a", "a"},       {"a\"", "a"},   {"\"\"a\"\"", "\"a\""},
      {"a\"b", "a\"b"},      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    TextBuffer buffer{};
    // The "<" written first shows that AppendUnquoted adds to the buffer rather than overwriting
    // it.
    AppendText(&buffer, "<");
    AppendUnquoted(&buffer, c.value);
    EXPECT_EQ(std::string(buffer.data), std::string("<") + c.expected) << (c.value ? c.value : "(null)");
    FreeTextBuffer(&buffer);
  }
}

// Only the last four characters count, so ".jar" alone passes while "ajar" fails for want of the
// dot.
TEST(IsArchiveFileName, LastFourCharactersInAnyCase) {
  for (const char* name : {"a.jar", "A.JAR", "b.Zip", ".jar", "x.tar.zip"}) {
    EXPECT_TRUE(IsArchiveFileName(name)) << name;
  }
  for (const char* name : {"a.jar.bak", "a.jarx", "jar", "a.ja", "", "ajar", "a.rar"}) {
    EXPECT_FALSE(IsArchiveFileName(name)) << name;
  }
}

// At most one separator goes: "lib\\" ends as "lib\", and "lib/\" ends as "lib/".
TEST(RemoveTrailingSeparator, RemovesOneBackslashOrElseOneSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"lib\\", "lib"}, {"lib/", "lib"}, {"lib\\\\", "lib\\"}, {"lib/\\", "lib/"}, {"lib", "lib"}, {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    std::string directory = text;
    // The string is shortened in place by a written terminator while its std::string size is
    // unchanged, hence the check through c_str.
    RemoveTrailingSeparator(directory.data());
    EXPECT_STREQ(directory.c_str(), expected) << text;
  }
}

// "." gives a bare pattern; any other directory, even one starting with ".\", gets a backslash and
// *.* appended.
TEST(SearchPattern, CurrentDirectoryHasNoPrefix) {
  EXPECT_EQ(SearchPattern("."), "*.*");
  EXPECT_EQ(SearchPattern("lib"), "lib\\*.*");
  EXPECT_EQ(SearchPattern(".\\lib"), ".\\lib\\*.*");
}

// The entry list's trailing semicolon is dropped, and the option goes in quotes after a space.
TEST(AppendClassPathOption, QuotesTheEntriesAfterTheOptions) {
  TextBuffer options{};
  AppendText(&options, "-Xmx256m");
  TextBuffer entries{};
  AppendText(&entries, "Tamo.jar;lib;lib\\a.jar;lib\\ext\\c.ZIP;");
  AppendClassPathOption(&options, entries);
  EXPECT_STREQ(options.data, "-Xmx256m \"-Djava.class.path=Tamo.jar;lib;lib\\a.jar;lib\\ext\\c.ZIP\"");
  FreeTextBuffer(&options);

  // No entries: no option.
  TextBuffer none{};
  // options is refilled after FreeTextBuffer, so the test needs a freed buffer to accept
  // AppendText again.
  AppendText(&options, "-Xmx256m");
  AppendClassPathOption(&options, none);
  EXPECT_STREQ(options.data, "-Xmx256m");
  FreeTextBuffer(&options);
  FreeTextBuffer(&entries);
}

// As `java -m` hands them to the VM: the module path as written (a folder
// stands for its modules), the root module without its class.
TEST(AppendModuleOptions, GivesTheModulePathAndTheRootModule) {
  struct Case {
    const char* modulePath;
    const char* mainModule;
    const char* options;
  };
  // When the main module names a class after '/', only the module is kept. An empty module path
  // leaves out --module-path, and an empty main module adds nothing at all, even when a path is
  // given.
  const Case cases[] = {
      {"mods;lib\\extra.jar", "com.example.app", " \"--module-path=mods;lib\\extra.jar\" \"-Djdk.module.main=com.example.app\""},
      {"mods", "com.example.app/com.example.app.Main", " \"--module-path=mods\" \"-Djdk.module.main=com.example.app\""},
      {"", "java.desktop.demo", " \"-Djdk.module.main=java.desktop.demo\""},
      {"mods", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mainModule);
    TextBuffer options{};
    AppendText(&options, "");
    AppendModuleOptions(&options, c.modulePath, c.mainModule);
    // The guard lets the check pass whether or not appending empty text allocated anything.
    EXPECT_STREQ(options.data != nullptr ? options.data : "", c.options);
    FreeTextBuffer(&options);
  }
}

}  // namespace
