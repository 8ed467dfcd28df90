#pragma once

#include <string>

// What conformance_child printed and how it ended.
struct ChildResult {
  long long exitCode = -1;  // the full exit code; on Linux 128 + n after signal n
  std::string out;          // its standard output
  std::string err;          // its standard error (where a VM prints without a hook)
};

// Runs conformance_child for `scenario` against this program's runtime in a
// fresh work directory: OpenJDK on Linux; on Windows the test runtime, or
// the real runtime of VANTREL_REAL_JAVA_VM when built with
// VANTREL_CONFORMANCE_REAL_VM.
ChildResult RunScenario(const std::string& scenario);

#ifdef _WIN32
// Runs conformance_child against the test runtime with `arguments` after the
// runtime, `classPath` (';'-separated) and the work directory `workName`;
// the test runtime writes its trace to `tracePath` when it is not empty.
ChildResult RunChild(const std::string& workName, const std::string& classPath,
                     const std::string& arguments, const std::string& tracePath);

// The work directory `workName` (created, emptied of files) and the
// directory of the test programs.
std::string PrepareWorkDirectory(const std::string& workName);
std::string TestProgramDirectory();
#endif
