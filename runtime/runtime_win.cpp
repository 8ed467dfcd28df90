#include "runtime/java_vm.h"

#include "ui/messages.h"

// Java runtime support is not part of this build yet: every entry point says
// so and fails, so that no launch is reported as a success.
namespace {
constexpr char kNoJavaSupport[] =
    "Cannot start the Java application: this build of the launcher cannot load a Java runtime yet.";
}

bool StartJavaVM() {
  ShowError(kNoJavaSupport);
  return false;
}

bool RunMainClass(int, char**, bool) {
  ShowError(kNoJavaSupport);
  return false;
}

void StopJavaVM() {}
