// Extraction while other copies of the application start, run or were ended
// mid-way: a large archive (made here, with a name holding "..") beside a
// launcher that allows several instances. What a person sees: every start
// runs the application, and the archive's own name only ever holds the
// complete archive with its time.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tests/e2e/archive_case.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

constexpr char kArchiveName[] = "app..v2.jar";
constexpr DWORD kApplicationExitCode = 7;
// Large enough that writing it takes a while, small enough for a 32-bit test.
constexpr std::size_t kPadding = 96u << 20;
constexpr DWORD kPollMs = 5;

// The only subdirectory of directory (where mode 1 extracts), or empty.
std::string OnlySubdirectory(const std::string& directory) {
  std::string found;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && std::string(entry.cFileName) != "." &&
        std::string(entry.cFileName) != "..") {
      found = directory + "\\" + entry.cFileName;
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return found;
}

std::vector<std::string> FileNames(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

struct Seen {
  bool exists = false;
  ULONGLONG size = 0;
  FILETIME time = {};
};

// What the directory says about a file, without opening it (a writer may
// hold it without sharing).
Seen Look(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return {};
  return {true, (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow, data.ftLastWriteTime};
}

bool SameTime(FILETIME a, FILETIME b) { return CompareFileTime(&a, &b) == 0; }

class ConcurrentExtraction : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    jar_ = new std::string(ApplicationJar("exit 7\n", kPadding));
    directory_ = new std::string(MakeCaseDirectory("concurrent-extraction"));
    Settings settings = {{config_id::kJvmSearchOrder, "0"},
                         {config_id::kJvmPath, TestRuntimePath()},
                         {config_id::kJvmOptions, ""},
                         {config_id::kClassPath, ""},
                         {config_id::kAllowMultipleInstances, "1"},
                         {config_id::kExtractionMode, "1"}};
    launcher_ = new std::wstring(MakeLauncher(*directory_, settings));
    WriteArchiveResource(*launcher_, {{kArchiveName, kArchiveTime, jar_}});
  }
  static void TearDownTestSuite() {
    RemoveTree(*directory_);
    delete jar_;
    delete directory_;
    delete launcher_;
  }
  void SetUp() override {
    std::string old = OnlySubdirectory(*directory_);
    if (!old.empty()) RemoveTree(old);
  }

  static LaunchOptions Options() {
    LaunchOptions options;
    options.program = *launcher_;
    options.environment = {{L"JAVA_HOME", std::nullopt}};
    return options;
  }

  // The extracted archive has the embedded bytes and time.
  static void ExpectComplete(const std::string& path) {
    Seen seen = Look(path);
    ASSERT_TRUE(seen.exists) << path;
    EXPECT_EQ(seen.size, jar_->size());
    EXPECT_TRUE(SameTime(seen.time, kArchiveTime));
    EXPECT_TRUE(ReadBytes(path) == *jar_) << path << " differs from the embedded archive";
  }

  static std::string* jar_;
  static std::string* directory_;
  static std::wstring* launcher_;
};

std::string* ConcurrentExtraction::jar_ = nullptr;
std::string* ConcurrentExtraction::directory_ = nullptr;
std::wstring* ConcurrentExtraction::launcher_ = nullptr;

// A named manual-reset event of the test, unset.
struct TestEvent {
  explicit TestEvent(const wchar_t* eventName)
      : name(std::wstring(eventName) + L"-" + std::to_wstring(GetCurrentProcessId())),
        handle(CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {}
  std::wstring name;
  UniqueHandle handle;
};

// A second start while the first writes the archive: the first is held with
// its partial file open (extraction_gated.exe's gates) until the second says
// that it waits for the extraction lock, which it must do before it looks at
// the archive. Both then run the application from the complete archive.
// Without the lock the second gets past while the first is held: it cannot
// write the partial file that the first holds open, and shows why.
TEST_F(ConcurrentExtraction, SecondStartWhileTheFirstWritesBothRunTheApplication) {
  const std::string directory = MakeCaseDirectory("concurrent-extraction-gated");
  Settings settings = {{config_id::kJvmSearchOrder, "0"},
                       {config_id::kJvmPath, TestRuntimePath()},
                       {config_id::kJvmOptions, ""},
                       {config_id::kClassPath, ""},
                       {config_id::kAllowMultipleInstances, "1"},
                       {config_id::kExtractionMode, "1"}};
  LaunchOptions options;
  options.program = MakeLauncher(directory, settings, L"extraction_gated.exe");
  WriteArchiveResource(options.program, {{kArchiveName, kArchiveTime, jar_}});
  TestEvent writing(L"vt-writing");
  TestEvent writeGate(L"vt-write-gate");
  TestEvent lockWait(L"vt-lock-wait");
  ASSERT_TRUE(writing.handle && writeGate.handle && lockWait.handle);

  WatchedProcess first;
  LaunchOptions firstOptions = options;
  firstOptions.environment = {{L"JAVA_HOME", std::nullopt},
                              {L"VANTREL_TEST_WRITING_EVENT", writing.name},
                              {L"VANTREL_TEST_WRITE_GATE", writeGate.name}};
  ASSERT_TRUE(first.Start(firstOptions));
  HANDLE firstWrites[] = {writing.handle.get(), first.process()};
  ASSERT_EQ(WaitForMultipleObjects(2, firstWrites, FALSE, kTimeoutMs), WAIT_OBJECT_0)
      << "the first start never began to write the archive";

  WatchedProcess second;
  LaunchOptions secondOptions = options;
  secondOptions.environment = {{L"JAVA_HOME", std::nullopt}, {L"VANTREL_TEST_LOCK_WAIT_EVENT", lockWait.name}};
  ASSERT_TRUE(second.Start(secondOptions));
  // The second either waits for the lock, or gets past it and ends or shows
  // a window while the first is still held.
  bool waits = false;
  std::optional<WatchedWindow> shown;
  for (DWORD waited = 0; waited < kTimeoutMs && !waits && !shown; waited += kPollMs) {
    HANDLE secondWaitsOrEnds[] = {lockWait.handle.get(), second.process()};
    DWORD result = WaitForMultipleObjects(2, secondWaitsOrEnds, FALSE, kPollMs);
    if (result == WAIT_OBJECT_0 + 1) break;
    waits = result == WAIT_OBJECT_0;
    if (!waits) shown = second.WaitForWindow(0);
  }
  SetEvent(writeGate.handle.get());
  EXPECT_TRUE(waits) << "the second start got past the extraction lock while the first held it"
                     << (shown ? ", showing: " + shown->text : std::string());

  EXPECT_EQ(first.RunToEnd(kTimeoutMs), kApplicationExitCode);
  EXPECT_EQ(second.RunToEnd(kTimeoutMs), kApplicationExitCode);
  for (const WatchedWindow& window : first.windows()) ADD_FAILURE() << "first start showed: " << window.text;
  for (const WatchedWindow& window : second.windows()) ADD_FAILURE() << "second start showed: " << window.text;
  const std::string subdirectory = OnlySubdirectory(directory);
  ASSERT_FALSE(subdirectory.empty());
  ExpectComplete(subdirectory + "\\" + kArchiveName);
  // Nothing else is left beside it.
  EXPECT_EQ(FileNames(subdirectory), std::vector<std::string>{kArchiveName});
  RemoveTree(directory);
}

// A start ended while it writes the archive leaves nothing under the
// archive's name that is not the complete archive; the next start runs the
// application and leaves only the archive.
TEST_F(ConcurrentExtraction, StartEndedWhileWritingLeavesNothingTakenAsUpToDate) {
  WatchedProcess writer;
  ASSERT_TRUE(writer.Start(Options()));
  // As soon as any file of the extraction shows, the writer is ended.
  std::string subdirectory;
  bool writing = false;
  for (DWORD waited = 0; waited < kTimeoutMs && !writing; waited += kPollMs) {
    subdirectory = OnlySubdirectory(*directory_);
    writing = !subdirectory.empty() && !FileNames(subdirectory).empty();
    if (!writing && WaitForSingleObject(writer.process(), kPollMs) == WAIT_OBJECT_0) break;
  }
  ASSERT_TRUE(writing) << "no file of the extraction was seen";
  ASSERT_TRUE(TerminateProcess(writer.process(), 0xDEAD0002));
  ASSERT_EQ(writer.WaitForExit(kTimeoutMs), 0xDEAD0002u);

  const std::string path = subdirectory + "\\" + kArchiveName;
  Seen left = Look(path);
  if (left.exists) {
    // Only the finished archive may carry the name (the writer may have
    // finished before it was ended).
    EXPECT_EQ(left.size, jar_->size());
    EXPECT_TRUE(SameTime(left.time, kArchiveTime));
  }

  WatchedProcess next;
  ASSERT_TRUE(next.Start(Options()));
  EXPECT_EQ(next.RunToEnd(kTimeoutMs), kApplicationExitCode);
  EXPECT_EQ(next.windows().size(), 0u);
  ExpectComplete(path);
  EXPECT_EQ(FileNames(subdirectory), std::vector<std::string>{kArchiveName});
}

// A leftover of the same size and time as the archive but not its bytes,
// under the name a writer uses until it is done, is never taken for the
// archive; the clean-up copy removes such a leftover with the archive.
TEST_F(ConcurrentExtraction, LeftoverOfAnEndedWriterIsNeitherUsedNorKept) {
  WatchedProcess first;
  ASSERT_TRUE(first.Start(Options()));
  ASSERT_EQ(first.RunToEnd(kTimeoutMs), kApplicationExitCode);
  const std::string subdirectory = OnlySubdirectory(*directory_);
  const std::string path = subdirectory + "\\" + kArchiveName;
  const std::string leftover = path + ".vtpart";
  ASSERT_TRUE(DeleteFileA(path.c_str()));
  {
    std::string garbage(jar_->size(), 'g');
    WriteBytes(leftover, garbage);
    HANDLE file = CreateFileA(leftover.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &kArchiveTime));
    CloseHandle(file);
  }

  WatchedProcess second;
  ASSERT_TRUE(second.Start(Options()));
  EXPECT_EQ(second.RunToEnd(kTimeoutMs), kApplicationExitCode);
  EXPECT_EQ(second.windows().size(), 0u);
  ExpectComplete(path);
  EXPECT_EQ(FileNames(subdirectory), std::vector<std::string>{kArchiveName});

  // The clean-up copy (for an id that is not running) removes a leftover too.
  WriteBytes(leftover, "left by a writer that was ended");
  LaunchOptions cleanup = Options();
  cleanup.arguments = {L"-vtremovetemporaryjarfiles", L"0"};
  WatchedProcess remover;
  ASSERT_TRUE(remover.Start(cleanup));
  EXPECT_EQ(remover.RunToEnd(kTimeoutMs), 0u);
  EXPECT_EQ(remover.windows().size(), 0u);
  EXPECT_FALSE(Look(path).exists);
  EXPECT_FALSE(Look(leftover).exists);
  EXPECT_EQ(GetFileAttributesA(subdirectory.c_str()), INVALID_FILE_ATTRIBUTES);
}

// With delete-on-exit, an application that ends through System.exit leaves
// no archive behind once its clean-up copy has run.
TEST(DeleteOnExit, RemovesTheArchiveAfterTheApplicationEnded) {
  const std::string directory = MakeCaseDirectory("delete-on-exit");
  const std::string jar = ApplicationJar("exit 7\n");
  Settings settings = {
      {config_id::kJvmSearchOrder, "0"}, {config_id::kJvmPath, TestRuntimePath()}, {config_id::kJvmOptions, ""},
      {config_id::kClassPath, ""},       {config_id::kDeleteExtractedOnExit, "1"}, {config_id::kExtractionMode, "1"}};
  std::wstring launcher = MakeLauncher(directory, settings);
  WriteArchiveResource(launcher, {{kArchiveName, kArchiveTime, &jar}});
  LaunchOptions options;
  options.program = launcher;
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  WatchedProcess process;
  ASSERT_TRUE(process.Start(options));
  EXPECT_EQ(process.RunToEnd(kTimeoutMs), kApplicationExitCode);
  EXPECT_EQ(process.windows().size(), 0u);
  const std::string subdirectory = OnlySubdirectory(directory);
  // Gone once the clean-up copy has waited for the launcher and deleted it.
  bool gone = false;
  for (DWORD waited = 0; waited < kTimeoutMs && !gone; waited += 100) {
    gone = OnlySubdirectory(directory).empty();
    if (!gone) Sleep(100);
  }
  EXPECT_TRUE(gone) << subdirectory << " is still there";
  RemoveTree(directory);
}

// An application whose archive app.jar (in the temporary directory's folder
// of the example's main class, with delete-on-exit) holds `script`, "{dir}"
// standing for its own folder. Several may run at once.
struct Product {
  std::string directory;
  std::wstring launcher;
  std::string jar;
};

Product MakeProduct(const char* name, const std::string& script) {
  Product product{MakeCaseDirectory(name), {}, {}};
  product.jar = ApplicationJar(Expand(script, product.directory));
  Settings settings = {{config_id::kJvmSearchOrder, "0"},
                       {config_id::kJvmPath, TestRuntimePath()},
                       {config_id::kJvmOptions, ""},
                       {config_id::kClassPath, ""},
                       {config_id::kAllowMultipleInstances, "1"},
                       {config_id::kDeleteExtractedOnExit, "1"},
                       {config_id::kExtractionMode, "2"},
                       {config_id::kStdOutMode, "1"},
                       {config_id::kStdOutFile, product.directory + "\\out.log"}};
  product.launcher = MakeLauncher(product.directory, settings);
  WriteArchiveResource(product.launcher, {{"app.jar", kArchiveTime, &product.jar}});
  return product;
}

LaunchOptions Start(const std::wstring& launcher, std::vector<std::wstring> arguments = {}) {
  LaunchOptions options;
  options.program = launcher;
  options.arguments = std::move(arguments);
  options.environment = {{L"JAVA_HOME", std::nullopt}};
  return options;
}

bool WaitForFile(const std::string& path) {
  for (DWORD waited = 0; waited < kTimeoutMs; waited += 50) {
    if (Look(path).exists) return true;
    Sleep(50);
  }
  return false;
}

bool WaitUntilGone(const std::string& path) {
  for (DWORD waited = 0; waited < kTimeoutMs; waited += 50) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    Sleep(50);
  }
  return false;
}

// The class path main was given, from what it printed to out.log.
std::string PrintedClassPath(const Product& product) {
  std::string out = ReadBytes(product.directory + "\\out.log");
  const std::string prefix = "java.class.path=";
  if (out.rfind(prefix, 0) != 0 || out.size() < prefix.size() + 2) return {};
  return out.substr(prefix.size(), out.find("\r\n") - prefix.size());
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

constexpr char kProductScript[] =
    "property java.class.path\n"
    "write {dir}\\started.txt %s\n"
    "wait-file {dir}\\go\n";

std::string ProductScript(const std::string& label) {
  std::string script = kProductScript;
  return script.replace(script.find("%s"), 2, label);
}

// Two products with the same main class, and so the same extraction folder,
// whose app.jar differ: each runs its own, and the first one's clean-up,
// once it has ended, leaves the archive the second one runs from.
TEST(SameMainClass, TwoProductsSideBySideEachRunTheirOwnArchive) {
  Product first = MakeProduct("same-main-class-first", ProductScript("first"));
  Product second = MakeProduct("same-main-class-second", ProductScript("second, another size"));
  ASSERT_NE(first.jar.size(), second.jar.size());

  WatchedProcess firstRun;
  ASSERT_TRUE(firstRun.Start(Start(first.launcher)));
  ASSERT_TRUE(WaitForFile(first.directory + "\\started.txt"));
  WatchedProcess secondRun;
  ASSERT_TRUE(secondRun.Start(Start(second.launcher)));
  ASSERT_TRUE(WaitForFile(second.directory + "\\started.txt")) << "the second product did not run its own archive";
  EXPECT_EQ(ReadBytes(first.directory + "\\started.txt"), "first\r\n");
  EXPECT_EQ(ReadBytes(second.directory + "\\started.txt"), "second, another size\r\n");

  const std::string firstJar = PrintedClassPath(first);
  const std::string secondJar = PrintedClassPath(second);
  ASSERT_FALSE(firstJar.empty());
  ASSERT_FALSE(secondJar.empty());
  EXPECT_NE(firstJar, secondJar);
  EXPECT_TRUE(ReadBytes(firstJar) == first.jar) << firstJar;
  EXPECT_TRUE(ReadBytes(secondJar) == second.jar) << secondJar;

  // The first ends; its clean-up deletes its own archive, not the second's.
  WriteBytes(first.directory + "\\go", "");
  EXPECT_EQ(firstRun.RunToEnd(kTimeoutMs), 0u);
  EXPECT_TRUE(WaitUntilGone(firstJar)) << firstJar;
  EXPECT_TRUE(ReadBytes(secondJar) == second.jar) << secondJar << " is gone or changed under the second product";

  // The second ends; its clean-up leaves nothing of either.
  WriteBytes(second.directory + "\\go", "");
  EXPECT_EQ(secondRun.RunToEnd(kTimeoutMs), 0u);
  EXPECT_TRUE(WaitUntilGone(FolderOf(firstJar))) << FolderOf(firstJar);
  for (const WatchedWindow& window : firstRun.windows()) ADD_FAILURE() << "the first showed: " << window.text;
  for (const WatchedWindow& window : secondRun.windows()) ADD_FAILURE() << "the second showed: " << window.text;
  RemoveTree(first.directory);
  RemoveTree(second.directory);
}

// The application starts again while the clean-up copy for its previous run
// still waits for that run to end: the clean-up leaves the archive the new
// run uses, and the new run's own clean-up removes it in the end.
TEST(SameMainClass, RestartWhileThePreviousCleanupWaitsKeepsTheArchive) {
  Product product = MakeProduct("restart-during-cleanup", ProductScript("ran"));
  WatchedProcess previous;
  ASSERT_TRUE(previous.Start(Start(product.launcher)));
  ASSERT_TRUE(WaitForFile(product.directory + "\\started.txt"));
  const std::string jar = PrintedClassPath(product);
  ASSERT_FALSE(jar.empty());
  ASSERT_TRUE(DeleteFileA((product.directory + "\\started.txt").c_str()));

  // The clean-up copy the previous run would start as it ends.
  WatchedProcess cleanup;
  ASSERT_TRUE(cleanup.Start(Start(product.launcher, {L"-vtremovetemporaryjarfiles",
                                                     std::to_wstring(previous.processId())})));
  WatchedProcess next;
  ASSERT_TRUE(next.Start(Start(product.launcher)));
  ASSERT_TRUE(WaitForFile(product.directory + "\\started.txt"));

  // The previous run ends without a word, as when ended from outside.
  ASSERT_TRUE(TerminateProcess(previous.process(), 0xDEAD0003));
  EXPECT_EQ(previous.WaitForExit(kTimeoutMs), std::optional<DWORD>(0xDEAD0003));
  EXPECT_EQ(cleanup.RunToEnd(kTimeoutMs), 0u);
  EXPECT_TRUE(ReadBytes(jar) == product.jar) << jar << " is gone or changed under the running application";

  WriteBytes(product.directory + "\\go", "");
  EXPECT_EQ(next.RunToEnd(kTimeoutMs), 0u);
  EXPECT_TRUE(WaitUntilGone(FolderOf(jar))) << FolderOf(jar);
  EXPECT_TRUE(cleanup.windows().empty());
  EXPECT_TRUE(next.windows().empty());
  RemoveTree(product.directory);
}

}  // namespace
