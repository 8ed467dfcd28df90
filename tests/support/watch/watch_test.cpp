/*
 * Tests the watcher against the fixture program that sits beside the test binary, with one case
 * per fixture mode. Each test starts the fixture through WatchedProcess, then reads the windows it
 * shows, closes them the way the case names, and checks the texts or exit code that come back.
 * OnlyWindow holds the common path: start, RunToEnd with OK, then expect exactly one window and no
 * timeout. The last two tests check that arguments, environment and working directory reach the
 * child as given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/watch/watch.h"

namespace {

constexpr DWORD kTimeoutMs = 30000;

// The fixture executable must be built into the same directory as this test program.
LaunchOptions Fixture(std::vector<std::wstring> arguments) {
  LaunchOptions options;
  options.program = PathBesideThisProgram(L"watch_fixture.exe");
  options.arguments = std::move(arguments);
  return options;
}

// The only window the fixture shows with `options`, closed with OK.
WatchedWindow OnlyWindow(const LaunchOptions& options) {
  WatchedProcess process;
  EXPECT_TRUE(process.Start(options)) << GetLastError();
  process.RunToEnd(kTimeoutMs);
  EXPECT_FALSE(process.timedOut());
  EXPECT_EQ(process.windows().size(), 1u);
  // An empty WatchedWindow keeps the callers' checks running, so they fail instead of reading past
  // an empty vector.
  return process.windows().empty() ? WatchedWindow{} : process.windows().front();
}

// The launcher's texts are Windows-1252; the session's locale must say so.
TEST(WineSession, AnsiCodePageIs1252) { EXPECT_EQ(GetACP(), 1252u); }

TEST(Watch, ReadsMessageBoxCaptionAndTextExactly) {
  struct Case {
    std::vector<std::wstring> arguments;
    std::string caption;
    std::string text;
  };
  // The last case shows Windows-1252 bytes through MessageBoxA; the watcher reads the text wide
  // and converts it to UTF-8, so byte E1 must come back as C3 A1.
  const Case cases[] = {
      {{L"box", L"Error", L"No se encuentra la clase: com/tamo/Main"}, "Error", "No se encuentra la clase: com/tamo/Main"},
      {{L"box", L"Año", L"Línea uno\nLínea dos"}, "A\xC3\xB1o", "L\xC3\xADnea uno\nL\xC3\xADnea dos"},
      {{L"box1252"}, "Tamo", "Tamo ya est\xC3\xA1 activo."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WatchedWindow window = OnlyWindow(Fixture(c.arguments));
    EXPECT_EQ(window.className, "#32770");
    EXPECT_EQ(window.caption, c.caption);
    EXPECT_EQ(window.text, c.text);
    // A message box has no control 1001, so ReadWindow leaves details empty.
    EXPECT_EQ(window.details, "");
  }
}

TEST(Watch, ReadsDetailsDialog) {
  WatchedWindow window = OnlyWindow(Fixture({L"details", L"Tamo", L"No se puede iniciar.", L"uno\r\ndos\r\n"}));
  EXPECT_EQ(window.className, "#32770");
  EXPECT_EQ(window.caption, "Tamo");
  EXPECT_EQ(window.text, "No se puede iniciar.");
  EXPECT_EQ(window.details, "uno\r\ndos\r\n");
}

TEST(Watch, ReportsFullExitCode) {
  // A leading '-' makes the fixture use wcstol, so -1 becomes 0xFFFFFFFF. 0xC0000005 is above
  // INT_MAX and passes through the int cast unchanged in its bits. The value 256 would be lost if
  // only the low byte were kept.
  const std::pair<const wchar_t*, DWORD> cases[] = {
      {L"0", 0}, {L"-1", 0xFFFFFFFF}, {L"0xC0000005", 0xC0000005}, {L"256", 256}};
  for (const auto& [code, expected] : cases) {
    WatchedProcess process;
    ASSERT_TRUE(process.Start(Fixture({L"exit", code})));
    EXPECT_EQ(process.RunToEnd(kTimeoutMs), expected) << code;
    EXPECT_TRUE(process.windows().empty());
  }
}

TEST(Watch, EachCloseActionEndsTheDialog) {
  // The fixture's DetailsProc ends the dialog with the command id it receives. Both Escape and the
  // close box arrive there as IDCANCEL.
  const std::pair<CloseAction, DWORD> cases[] = {
      {CloseAction::kOk, IDOK}, {CloseAction::kEscape, IDCANCEL}, {CloseAction::kCloseBox, IDCANCEL}};
  for (const auto& [action, button] : cases) {
    WatchedProcess process;
    ASSERT_TRUE(process.Start(Fixture({L"details", L"Tamo", L"text", L"details"})));
    EXPECT_EQ(process.RunToEnd(kTimeoutMs, action), button) << static_cast<int>(action);
    EXPECT_FALSE(process.timedOut());
  }
}

TEST(Watch, ReturnsEachWindowOnceInOrder) {
  WatchedProcess process;
  ASSERT_TRUE(process.Start(Fixture({L"box", L"first", L"1", L"second", L"2"})));
  std::optional<WatchedWindow> first = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->caption, "first");
  // The first box is already in windows_, so FindNewWindow skips it. Only a second visible window
  // would end this wait early.
  EXPECT_FALSE(process.WaitForWindow(300)) << "the open box was returned twice";
  process.Close(*first, CloseAction::kOk);
  std::optional<WatchedWindow> second = process.WaitForWindow(kTimeoutMs);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->caption, "second");
  process.Close(*second, CloseAction::kOk);
  // In box mode the fixture returns the result of the last box.
  EXPECT_EQ(process.WaitForExit(kTimeoutMs), std::optional<DWORD>(IDOK));
  ASSERT_EQ(process.windows().size(), 2u);
  EXPECT_EQ(process.windows()[1].text, "2");
}

// The box is left open, so the program can only end by being terminated,
// and only once the time given has passed.
TEST(Watch, TerminatesProgramThatOutlivesTimeout) {
  WatchedProcess process;
  ASSERT_TRUE(process.Start(Fixture({L"box", L"stays", L"open"})));
  ASSERT_TRUE(process.WaitForWindow(kTimeoutMs));
  DWORD before = GetTickCount();
  EXPECT_EQ(process.RunToEnd(1000, CloseAction::kLeaveOpen), kTerminatedExitCode);
  // The tick difference is unsigned, so it stays correct across a GetTickCount wrap.
  EXPECT_GE(GetTickCount() - before, 1000u);
  EXPECT_TRUE(process.timedOut());
  EXPECT_EQ(process.windows().size(), 1u);
}

TEST(Watch, QuotesArgumentsAsWindowsSplitsThem) {
  const std::vector<std::wstring> arguments = {
      L"plain", L"two words", L"", L"quote\"inside", L"ends\\", L"dir\\with space\\", L"back\\\\\"quote", L"tab\there", L"ñ"};
  std::wstring joined;
  for (size_t i = 0; i < arguments.size(); ++i) joined += (i ? L"|" : L"") + arguments[i];
  std::vector<std::wstring> fixtureArguments = {L"args"};
  fixtureArguments.insert(fixtureArguments.end(), arguments.begin(), arguments.end());
  EXPECT_EQ(OnlyWindow(Fixture(fixtureArguments)).text, ToUtf8(joined));
}

TEST(Watch, AppendsRawArgumentsVerbatim) {
  LaunchOptions options = Fixture({L"cmdline"});
  options.rawArguments = L"  a\"b  \\\"c ";
  // The raw text follows the built line with no separator added, so its leading spaces are kept as
  // they are.
  EXPECT_EQ(OnlyWindow(options).text, ToUtf8(L"\"" + options.program + L"\" cmdline  a\"b  \\\"c "));
}

TEST(Watch, SetsEnvironmentAndDirectory) {
  SetEnvironmentVariableW(L"VT_WATCH_INHERITED", L"from the test");
  struct Case {
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> environment;
    const wchar_t* name;
    std::string shown;
  };
  // The watcher matches names ignoring case. A lowercase name therefore replaces or removes the
  // inherited variable, and the child finds VT_WATCH_NEW by its lowercase name.
  const Case cases[] = {
      {{}, L"VT_WATCH_INHERITED", "from the test"},
      {{{L"VT_WATCH_NEW", L"valor ñ"}}, L"vt_watch_new", "valor \xC3\xB1"},
      {{{L"vt_watch_inherited", std::nullopt}}, L"VT_WATCH_INHERITED", "(unset)"},
      {{{L"VT_WATCH_INHERITED", L"changed"}}, L"VT_WATCH_INHERITED", "changed"},
  };
  for (const Case& c : cases) {
    LaunchOptions options = Fixture({L"env", c.name});
    options.environment = c.environment;
    EXPECT_EQ(OnlyWindow(options).text, c.shown) << c.shown;
  }

  LaunchOptions options = Fixture({L"cwd"});
  options.currentDirectory = L"C:\\windows\\system32";
  EXPECT_EQ(OnlyWindow(options).text, "C:\\windows\\system32");
}

}  // namespace
