// Two products with the same main class side by side on the real Java VM:
// each runs the classes of its own archive, and the first one's clean-up
// leaves the archive the second one runs from. The class is compiled by the
// build (archives.cmake); each product's app.jar holds it and its own
// label.txt.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "real_java_vm.h"
#include "tests/e2e/archive_case.h"
#include "tests/e2e/launcher_case.h"
#include "tests/support/watch/watch.h"

namespace {

struct Product {
  std::string directory;
  std::wstring launcher;
  std::string jar;
};

// Builds the path from the VANTREL_ARCHIVES_REAL_VM_CLASS macro with a "Z:" prefix and
// backslashes. An empty read fails the test but still returns, so the jar would get an empty class
// member.
std::string CompiledClass() {
  std::string path = std::string("Z:") + VANTREL_ARCHIVES_REAL_VM_CLASS;
  std::replace(path.begin(), path.end(), '/', '\\');
  std::string bytes = ReadBytes(path);
  EXPECT_FALSE(bytes.empty()) << path;
  return bytes;
}

Product MakeProduct(const char* name, const std::string& label) {
  Product product{MakeCaseDirectory(name), {}, {}};
  product.jar = StoredZip({{"com/tamo/ui/TamoLauncher.class", CompiledClass()}, {"label.txt", label}});
  // kAppOptions carries the product directory, which is where ReadStarted and the "go" file later
  // look.
  Settings settings = {{config_id::kJvmSearchOrder, "0"},
                       {config_id::kJvmPath, Narrow(RealJavaVmPath())},
                       {config_id::kJvmOptions, ""},
                       {config_id::kClassPath, ""},
                       {config_id::kAppOptions, product.directory},
                       {config_id::kAllowMultipleInstances, "1"},
                       {config_id::kDeleteExtractedOnExit, "1"},
                       {config_id::kExtractionMode, "2"}};
  product.launcher = MakeLauncher(product.directory, settings);
  // The resource holds one archive, app.jar. The pointer to product.jar is only read during this
  // call, before product is returned.
  WriteArchiveResource(product.launcher, {{"app.jar", kArchiveTime, &product.jar}});
  return product;
}

// Polls every 50 ms until existence matches present, up to kTimeoutMs. It returns true at once if
// it already matches, and false on timeout.
bool WaitFor(const std::string& path, bool present) {
  for (DWORD waited = 0; waited < kTimeoutMs; waited += 50) {
    if (Exists(path) == present) return true;
    Sleep(50);
  }
  return false;
}

// The label main found in its archive, and the archive's path.
struct Started {
  std::string label;
  std::string classPath;
};

// The first line is the label and the rest is the class path. Without a newline the whole text
// becomes the label and the class path stays empty.
Started ReadStarted(const Product& product) {
  std::string text = ReadBytes(product.directory + "\\started.txt");
  std::size_t end = text.find('\n');
  if (end == std::string::npos) return {text, {}};
  return {text.substr(0, end), text.substr(end + 1)};
}

TEST(RealVm, TwoProductsWithOneMainClassEachRunTheirOwnArchive) {
  Product first = MakeProduct("real-vm-same-main-first", "first");
  Product second = MakeProduct("real-vm-same-main-second", "second, with a longer label");
  LaunchOptions options;
  options.environment = {{L"JAVA_HOME", std::nullopt}};

  WatchedProcess firstRun;
  options.program = first.launcher;
  ASSERT_TRUE(firstRun.Start(options));
  ASSERT_TRUE(WaitFor(first.directory + "\\started.txt", true));
  WatchedProcess secondRun;
  options.program = second.launcher;
  ASSERT_TRUE(secondRun.Start(options));
  ASSERT_TRUE(WaitFor(second.directory + "\\started.txt", true));

  Started firstStarted = ReadStarted(first);
  Started secondStarted = ReadStarted(second);
  EXPECT_EQ(firstStarted.label, "first");
  EXPECT_EQ(secondStarted.label, "second, with a longer label");
  // Distinct paths show the products did not share one extracted file; the byte comparison
  // confirms the second's path holds its own jar.
  ASSERT_NE(firstStarted.classPath, secondStarted.classPath);
  EXPECT_TRUE(ReadBytes(secondStarted.classPath) == second.jar) << secondStarted.classPath;

  WriteBytes(first.directory + "\\go", "");
  EXPECT_EQ(firstRun.RunToEnd(kTimeoutMs), 0u);
  EXPECT_TRUE(WaitFor(firstStarted.classPath, false)) << firstStarted.classPath;
  // Checked after the first run's archive is gone, so a clean-up that reached the second product's
  // file would show here.
  EXPECT_TRUE(ReadBytes(secondStarted.classPath) == second.jar)
      << secondStarted.classPath << " is gone or changed under the second product";

  WriteBytes(second.directory + "\\go", "");
  EXPECT_EQ(secondRun.RunToEnd(kTimeoutMs), 0u);
  EXPECT_TRUE(WaitFor(secondStarted.classPath, false)) << secondStarted.classPath;
  // Either run showing any window counts as a failure.
  for (const WatchedWindow& window : firstRun.windows()) ADD_FAILURE() << "the first showed: " << window.text;
  for (const WatchedWindow& window : secondRun.windows()) ADD_FAILURE() << "the second showed: " << window.text;
  RemoveTree(first.directory);
  RemoveTree(second.directory);
}

}  // namespace
