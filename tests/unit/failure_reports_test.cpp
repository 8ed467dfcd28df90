// The texts the launcher adds as details to two failures: the report of a
// runtime search that found nothing, and the class path the VM was given.

#include "runtime/failure_reports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// MachineWidth turns kX86 into "32-bit" and kX64 into "64-bit", as the width test below checks.
// These values are passed to Format as the launcher's own machine, and to Skip as the machine of a
// jvm.dll that was passed over.
constexpr std::uint16_t kX86 = 0x014C;
constexpr std::uint16_t kX64 = 0x8664;

// Steps print in the order BeginStep was called, not in digit order, which is why '6' comes before
// '5' here. The header carries the order text, the lowest version and the launcher's width. Each
// skip reason prints in its own wording after the path.
TEST(SearchReport, StepsCandidatesAndReasonsInOrder) {
  SearchReport report;
  report.BeginStep('0');
  report.Skip(SearchSkip::kFileMissing, "jre\\bin\\client\\jvm.dll");
  report.Skip(SearchSkip::kOtherMachine, "C:\\x64\\bin\\server\\jvm.dll", {}, kX64);
  // 'x' has no step description, so the expected text has neither a "Step x" heading nor a
  // "nothing found" line for it.
  report.BeginStep('x');  // no step: not reported
  report.BeginStep('1');
  report.Skip(SearchSkip::kTooOld, "HKLM\\Software\\JavaSoft\\Java Runtime Environment\\1.5", "1.5");
  // CurrentVersion named it first; the enumeration meets it again.
  report.Skip(SearchSkip::kTooOld, "HKLM\\Software\\JavaSoft\\Java Runtime Environment\\1.5", "1.5");
  // Only one 1.5 line is expected below, so the same skip given twice within one step is printed
  // once. Repeats across steps are a different case, tested further down.
  report.Skip(SearchSkip::kNotAVersion, "HKLM\\Software\\JavaSoft\\Java Runtime Environment\\abc", "abc");
  // kNoHome prints its third argument inside "no ... value", so that argument names the registry
  // values that were missing.
  report.Skip(SearchSkip::kNoHome, "HKLM\\Software\\JavaSoft\\Java Runtime Environment\\1.8", "RuntimeLib or JavaHome");
  // A step that gets neither a skip nor a Take still prints its heading, followed by "nothing
  // found".
  report.BeginStep('6');
  report.BeginStep('5');
  report.Skip(SearchSkip::kNotSet, "JAVA_HOME");
  report.BeginStep('8');
  report.Skip(SearchSkip::kPathTooLong, "C:\\very\\long\\jvm.dll");
  // Every "Step N:" heading text comes from the same descriptions that SearchStepDescription
  // returns.
  EXPECT_EQ(report.Format("0x1658", JavaVersion{1, 6}, kX86),
            "Java runtime search (order \"0x1658\", Java 1.6 or later, 32-bit):\r\n"
            "Step 0: the configured jvm-path entries\r\n"
            "  jre\\bin\\client\\jvm.dll: file missing\r\n"
            "  C:\\x64\\bin\\server\\jvm.dll: 64-bit jvm.dll, this launcher is 32-bit\r\n"
            "Step 1: registered runtime environments (JavaSoft, IBM, JRockit)\r\n"
            "  HKLM\\Software\\JavaSoft\\Java Runtime Environment\\1.5: Java 1.5 is older than the required 1.6\r\n"
            "  HKLM\\Software\\JavaSoft\\Java Runtime Environment\\abc: \"abc\" is not a version\r\n"
            "  HKLM\\Software\\JavaSoft\\Java Runtime Environment\\1.8: no RuntimeLib or JavaHome value\r\n"
            "Step 6: JavaSoft's registry keys of Java 9 and later (JDK, JRE)\r\n"
            "  nothing found\r\n"
            "Step 5: JAVA_HOME\\jre\\bin\\client\\jvm.dll\r\n"
            "  JAVA_HOME: not set\r\n"
            "Step 8: JAVA_HOME (bin\\server, bin\\client, jre\\bin\\server, jre\\bin\\client)\r\n"
            "  C:\\very\\long\\jvm.dll: path too long\r\n");
}

// Without any BeginStep, Format prints one fixed sentence after the header instead of steps.
TEST(SearchReport, EmptyOrderAndEmptyLastStep) {
  SearchReport none;
  EXPECT_EQ(none.Format("", JavaVersion{17, 0}, kX64),
            "Java runtime search (order \"\", Java 17 or later, 64-bit):\r\nNo search step is configured.\r\n");
  SearchReport empty;
  empty.BeginStep('7');
  // JavaVersion{} prints as "0.0", whereas {17, 0} printed as "17" in the first case.
  // FormatJavaVersion's test below pins this difference.
  EXPECT_EQ(empty.Format("7", JavaVersion{}, kX64),
            "Java runtime search (order \"7\", Java 0.0 or later, 64-bit):\r\n"
            "Step 7: the registry keys of OpenJDK distributions (Eclipse Adoptium, AdoptOpenJDK, Microsoft, "
            "Azul Zulu)\r\n"
            "  nothing found\r\n");
}

// The same thing in another step is told again.
TEST(SearchReport, RepeatsAcrossStepsAreKept) {
  // Skips are collapsed only within a step: the same JAVA_HOME skip under steps 5 and 8 must be
  // found twice. The second search starts one character past the first match.
  SearchReport report;
  report.BeginStep('5');
  report.Skip(SearchSkip::kNotSet, "JAVA_HOME");
  report.BeginStep('8');
  report.Skip(SearchSkip::kNotSet, "JAVA_HOME");
  std::string text = report.Format("58", JavaVersion{1, 6}, kX86);
  std::size_t first = text.find("JAVA_HOME: not set");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("JAVA_HOME: not set", first + 1), std::string::npos) << text;
}

// For the troubleshooting log: the runtime taken closes its step.
TEST(SearchReport, TheRuntimeTakenEndsItsStep) {
  SearchReport report;
  report.BeginStep('0');
  report.Skip(SearchSkip::kFileMissing, "jre\\bin\\server\\jvm.dll");
  report.BeginStep('8');
  // Take records the chosen path in the current step and prints it with "taken" and the width of
  // the machine given to Format. It ends the list for that step.
  report.Take("C:\\jdk\\bin\\server\\jvm.dll");
  EXPECT_EQ(report.Format("08", JavaVersion{1, 6}, kX64),
            "Java runtime search (order \"08\", Java 1.6 or later, 64-bit):\r\n"
            "Step 0: the configured jvm-path entries\r\n"
            "  jre\\bin\\server\\jvm.dll: file missing\r\n"
            "Step 8: JAVA_HOME (bin\\server, bin\\client, jre\\bin\\server, jre\\bin\\client)\r\n"
            "  C:\\jdk\\bin\\server\\jvm.dll: taken, 64-bit\r\n");
}

// jvm-max-version and main-module pass over registered versions and runtimes
// whose release file names their version; the header names the newest allowed.
TEST(SearchReport, VersionsTooNewOrTooOldForModules) {
  // kTooNew and kNotModular come from the maximum-version and module checks. The fifth argument of
  // Format adds "at most ..." to the header.
  SearchReport report;
  report.BeginStep('0');
  // A kTooNew line compares the version passed to Skip with the maximum passed to Format ("17"),
  // so both texts print as given.
  report.Skip(SearchSkip::kTooNew, "C:\\app\\runtime\\bin\\server\\jvm.dll", "21.0.1");
  report.BeginStep('6');
  // kNotModular prints the found version followed by a fixed note about Java 9.
  report.Skip(SearchSkip::kNotModular, "HKLM\\Software\\JavaSoft\\JRE\\1.8", "1.8");
  report.Skip(SearchSkip::kTooNew, "HKLM\\Software\\JavaSoft\\JDK\\21", "21");
  report.Take("C:\\jdk-17\\bin\\server\\jvm.dll");
  EXPECT_EQ(report.Format("06", JavaVersion{1, 6}, kX86, "17"),
            "Java runtime search (order \"06\", Java 1.6 or later, at most 17, 32-bit):\r\n"
            "Step 0: the configured jvm-path entries\r\n"
            "  C:\\app\\runtime\\bin\\server\\jvm.dll: Java 21.0.1 is newer than the allowed 17\r\n"
            "Step 6: JavaSoft's registry keys of Java 9 and later (JDK, JRE)\r\n"
            "  HKLM\\Software\\JavaSoft\\JRE\\1.8: Java 1.8 cannot run a modular application (Java 9 or later)\r\n"
            "  HKLM\\Software\\JavaSoft\\JDK\\21: Java 21 is newer than the allowed 17\r\n"
            "  C:\\jdk-17\\bin\\server\\jvm.dll: taken, 32-bit\r\n");
}

// Exactly the digits 0 to 8 have descriptions. Any other character returns null, which is why the
// 'x' step in the first test prints nothing.
TEST(SearchReport, EveryDigitIsAStepAndNothingElse) {
  for (char step = '0'; step <= '8'; ++step) EXPECT_NE(SearchStepDescription(step), nullptr) << step;
  for (char other : {'9', ' ', 'a', '\0', '/'}) EXPECT_EQ(SearchStepDescription(other), nullptr) << other;
}

// A zero minor is dropped for 17 but kept for 1.0 and 0.0, and a nonzero minor is always shown. A
// machine other than the two known ones prints as "machine 0x" followed by four uppercase hex
// digits.
TEST(SearchReport, VersionsAndWidthsAsUsersKnowThem) {
  EXPECT_EQ(FormatJavaVersion({1, 6}), "1.6");
  EXPECT_EQ(FormatJavaVersion({1, 0}), "1.0");
  EXPECT_EQ(FormatJavaVersion({17, 0}), "17");
  EXPECT_EQ(FormatJavaVersion({11, 2}), "11.2");
  EXPECT_EQ(MachineWidth(kX86), "32-bit");
  EXPECT_EQ(MachineWidth(kX64), "64-bit");
  EXPECT_EQ(MachineWidth(0x01C4), "machine 0x01C4");
  SearchReport report;
  report.BeginStep('0');
  // The skipped jvm.dll's width uses the same MachineWidth wording, placed in "<width> jvm.dll,
  // this launcher is <width>".
  report.Skip(SearchSkip::kOtherMachine, "arm\\jvm.dll", {}, 0xAA64);
  EXPECT_NE(report.Format("0", {}, kX64).find("  arm\\jvm.dll: machine 0xAA64 jvm.dll, this launcher is 64-bit\r\n"),
            std::string::npos);
}

// The option text is split the way the launcher splits it, with quotes grouping spaces. The value
// of the last token that starts with -Djava.class.path= is returned. A match inside another
// option's value does not count, and an absent option gives "".
TEST(ClassPathReport, TheLastClassPathOptionAsTheLauncherSplitsIt) {
  EXPECT_EQ(ClassPathOfOptions("-Xmx64m \"-Djava.class.path=C:\\my app\\a.jar;lib\" -ea"), "C:\\my app\\a.jar;lib");
  EXPECT_EQ(ClassPathOfOptions("-Djava.class.path=first \"-Djava.class.path=second;x\""), "second;x");
  EXPECT_EQ(ClassPathOfOptions("-Xmx64m -Djava.class.path="), "");
  EXPECT_EQ(ClassPathOfOptions("-Xmx64m -Dother=-Djava.class.path=no"), "");
  EXPECT_EQ(ClassPathOfOptions(""), "");
}

// This is the existence check given to FormatClassPathReport: any path containing "missing" counts
// as absent, so each case chooses which entries get flagged.
bool ExistsUnlessMissing(const char* path) { return std::strstr(path, "missing") == nullptr; }

// Entries are split at ';' and empty ones are dropped. Each entry is shown on its own line as
// given, and a marker is added where the check fails. An empty base leaves entries unresolved.
TEST(ClassPathReport, MarksEntriesThatDoNotExist) {
  EXPECT_EQ(FormatClassPathReport("Tamo.jar;lib\\missing.jar;;lib;C:\\missing dir", "", ExistsUnlessMissing),
            "Class path given to the Java VM:\r\n"
            "  Tamo.jar\r\n"
            "  lib\\missing.jar  <- does not exist\r\n"
            "  lib\r\n"
            "  C:\\missing dir  <- does not exist\r\n");
  // An empty class path, or one made only of separators, prints "(none)" rather than an empty
  // list.
  EXPECT_EQ(FormatClassPathReport("", "", ExistsUnlessMissing), "Class path given to the Java VM:\r\n  (none)\r\n");
  EXPECT_EQ(FormatClassPathReport(";", "", ExistsUnlessMissing), "Class path given to the Java VM:\r\n  (none)\r\n");
}

// The directory has changed since the VM was created: relative entries are
// checked where the VM looked for them, and shown as they were given.
TEST(ClassPathReport, ChecksRelativeEntriesAgainstTheDirectoryAtCreation) {
  // With the base C:\missing, the relative entries resolve under it and are flagged, while the
  // absolute C:\x.jar is checked as it stands. The lines still show the entries unresolved.
  EXPECT_EQ(FormatClassPathReport("app.jar;lib;C:\\x.jar", "C:\\missing", ExistsUnlessMissing),
            "Class path given to the Java VM:\r\n"
            "  app.jar  <- does not exist\r\n"
            "  lib  <- does not exist\r\n"
            "  C:\\x.jar\r\n");
  // ResolveAgainst joins a relative entry to the base with one backslash, adding none after "C:\",
  // and leaves "..". A rooted entry takes the base's drive; drive, drive-relative and UNC entries
  // stay unchanged. Under a UNC base a rooted entry stays as given, as does any entry with an
  // empty base.
  struct Case {
    const char* base;
    const char* entry;
    const char* resolved;
  };
  const Case cases[] = {
      {"C:\\app", "lib\\a.jar", "C:\\app\\lib\\a.jar"},
      {"C:\\", "a.jar", "C:\\a.jar"},
      {"C:\\app", "..\\a.jar", "C:\\app\\..\\a.jar"},
      {"C:\\app", "\\lib\\a.jar", "C:\\lib\\a.jar"},
      {"C:\\app", "/lib/a.jar", "C:/lib/a.jar"},
      {"C:\\app", "D:\\a.jar", "D:\\a.jar"},
      {"C:\\app", "D:a.jar", "D:a.jar"},
      {"C:\\app", "\\\\server\\share\\a.jar", "\\\\server\\share\\a.jar"},
      {"\\\\server\\share\\app", "a.jar", "\\\\server\\share\\app\\a.jar"},
      {"\\\\server\\share\\app", "\\a.jar", "\\a.jar"},
      {"", "a.jar", "a.jar"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveAgainst(c.base, c.entry), c.resolved) << c.base << " + " << c.entry;
}

}  // namespace
