// The entry point of the real-VM test programs: without a real Java runtime
// of this width each case ends as a skipped test. Listing the cases needs
// none.
#include <gtest/gtest.h>

#include "real_java_vm.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    std::wstring runtime = RequireRealJavaVm();
    std::printf("real Java VM: %ls\n", runtime.c_str());
  }
  return RUN_ALL_TESTS();
}
