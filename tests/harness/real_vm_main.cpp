// The entry point of the real-VM test programs: without a real Java runtime
// of this width the whole program is one skipped test.
#include <gtest/gtest.h>

#include "real_java_vm.h"

int main(int argc, char** argv) {
  std::wstring runtime = RequireRealJavaVm();
  std::printf("real Java VM: %ls\n", runtime.c_str());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
