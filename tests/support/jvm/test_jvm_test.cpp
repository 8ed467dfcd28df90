// The test runtime's own promises beyond what a real runtime shows: the
// trace of every call, and the script steps a class's main acts out. Runs
// under Wine through conformance_child, as a launcher would load the runtime.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/windows_api.h"
#include "tests/conformance/runner_platform.h"

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t stop = bytes.find('\n', start);
    if (stop == std::string::npos) stop = bytes.size();
    std::string line = bytes.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = stop + 1;
  }
  return lines;
}

// The child's output with Linux line ends.
std::string Lf(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

void WriteFile(const std::string& path, const std::string& text) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fputs(text.c_str(), file);
  std::fclose(file);
}

// Each of `expected` appears in `lines`, in this order, as a whole line or,
// for an entry ending in '*', as the start of one.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const std::string& want : expected) {
    bool prefix = !want.empty() && want.back() == '*';
    std::string body = prefix ? want.substr(0, want.size() - 1) : want;
    while (at < lines.size() && !(prefix ? lines[at].rfind(body, 0) == 0 : lines[at] == body)) ++at;
    ASSERT_LT(at, lines.size()) << "missing, or out of order: " << want;
    ++at;
  }
}

// A class of its own for a script: an empty .class file (its bytes are never
// read) and the script beside it, in a fresh class directory.
std::string ClassWithScript(const std::string& workName, const std::string& script) {
  std::string classes = PrepareWorkDirectory(workName + "_classes");
  std::string package = classes + "\\steps";
  CreateDirectoryA(package.c_str(), nullptr);
  WriteFile(package + "\\Steps.class", "");
  WriteFile(package + "\\Steps.script", script);
  return classes;
}

TEST(TestJvm, TraceNamesOptionsHooksLookupsThreadsAndTheExitCode) {
  std::string bin = TestProgramDirectory();
  std::string trace = PrepareWorkDirectory("trace") + "\\trace.txt";
  ChildResult result =
      RunChild("trace_run", bin + "\\conformance\\classes;" + bin + "\\conformance\\scenarios.jar",
               "request_system_exit", trace);
  EXPECT_EQ(result.exitCode, 7);
  ExpectInOrder(ReadLines(trace), {
      "JNI_CreateJavaVM version=0x00010002 nOptions=4 ignoreUnrecognized=0",
      "option \"-Djava.class.path=*",
      "option \"vfprintf\" extraInfo=set",
      "option \"abort\" extraInfo=set",
      "option \"exit\" extraInfo=set",
      "JNI_CreateJavaVM result 0",
      "AttachCurrentThread name=\"Vantrel stopper thread\" version=0x00010002",
      "FindClass java/lang/System found",
      "GetStaticMethodID java.lang.System.exit(I)V found",
      "CallStaticVoidMethodV java.lang.System.exit(I)V",
      "System.exit 7",
      "exit hook 7",
  });
}

TEST(TestJvm, ScriptStepsActAsDocumented) {
  std::string work = PrepareWorkDirectory("steps");
  std::string trace = work + "\\trace.txt";
  std::string written = work + "\\written.txt";
  std::string classes = ClassWithScript("steps",
      "# every step that returns\n"
      "out to out\n"
      "err to err\n"
      "args\n"
      "property os.name\n"
      "property vantrel.unset\n"
      "thread-name\n"
      "vfprintf through the hook\n"
      "write " + written + " written text\n"
      "wait-file " + written + "\n"
      "sleep 10\n"
      "thread 2000 late thread\n"
      "window 300 Vantrel test window\n"
      "out main ends\n");
  ChildResult result = RunChild("steps", classes, "run steps/Steps uno \"two words\"", trace);
  EXPECT_EQ(result.exitCode, 0);
  ExpectInOrder(ReadLines(work + ".out"), {
      "pending: 0",
      "detach: 0",
      "destroy: 0",
      "vfprintf: through the hook\\n",
      "| to out",
      "| to err",
      "| arg[0]=uno",
      "| arg[1]=two words",
      "| os.name=Windows",
      "| vantrel.unset=null",
      "| thread=main",
      "| main ends",
      "| late thread",
      "end",
  });
  EXPECT_EQ(ReadLines(written), std::vector<std::string>{"written text"});
  // DestroyJavaVM returns only after the thread and the window have ended.
  std::vector<std::string> lines = ReadLines(trace);
  ExpectInOrder(lines, {
      "main steps.Steps thread=\"main\" args=[\"uno\",\"two words\"]",
      "wait-file found *",
      "thread starts \"Thread-0\" 2000 ms",
      "thread ends \"Thread-0\"",
      "DestroyJavaVM returns 0",
  });
  ExpectInOrder(lines, {"DestroyJavaVM waits for 2 thread(s)*", "DestroyJavaVM returns 0"});
  ExpectInOrder(lines, {
      "window \"Vantrel test window\" shown",
      "window closed \"Vantrel test window\"",
      "DestroyJavaVM returns 0",
  });
}

TEST(TestJvm, ExitCodeKeepsAll32Bits) {
  std::string classes = ClassWithScript("exit", "exit -2\n");
  ChildResult result = RunChild("exit", classes, "run steps/Steps", "");
  EXPECT_EQ(result.exitCode, 0xFFFFFFFEll);
  EXPECT_NE(Lf(result.out).find("exit hook -2"), std::string::npos) << result.out;
}

TEST(TestJvm, ThrowStepLeavesTheExceptionPendingWithTheScriptLine) {
  std::string classes = ClassWithScript("throw", "out before\nthrow java.io.IOException disk full\nout after\n");
  ChildResult result = RunChild("throw", classes, "run steps/Steps", "");
  EXPECT_NE(Lf(result.out).find("pending: 1\n"), std::string::npos) << result.out;
  EXPECT_NE(Lf(result.out).find("vfprintf: Exception in thread \"main\" \n"
                            "file java.txt:\n"
                            "| before\n"
                            "| java.io.IOException: disk full\n"
                            "| \tat steps.Steps.main(Steps.script:2)\n"),
            std::string::npos)
      << result.out;
}

TEST(TestJvm, BadScriptLineThrowsIllegalStateException) {
  std::string classes = ClassWithScript("bad", "out fine\nsleep soon\n");
  ChildResult result = RunChild("bad", classes, "run steps/Steps", "");
  EXPECT_NE(Lf(result.out).find("| java.lang.IllegalStateException: script line 2: needs a number: sleep soon"),
            std::string::npos)
      << result.out;
}

// The builder tests' 50-byte stand-in archive: an end record at offset 0
// followed by text, so the directory it names is 1.6 GB of letters. It is
// passed over at once, named in the trace, and the class beside it runs.
TEST(TestJvm, ArchiveThatDoesNotFitItsFileIsPassedOverAndNamedInTheTrace) {
  std::string classes = ClassWithScript("refused_archive", "out runs\n");
  std::string jar = classes + "\\stand-in.jar";
  WriteFile(jar, "PK\x05\x06 a tiny stand-in archive for the builder test\n");
  std::string work = PrepareWorkDirectory("refused_archive");
  std::string trace = work + "\\trace.txt";
  ChildResult result = RunChild("refused_archive", jar + ";" + classes, "run steps/Steps", trace);
  EXPECT_EQ(result.exitCode, 0);
  ExpectInOrder(ReadLines(trace), {
      "class path archive refused: " + jar + ": its central directory lies outside the archive",
      "JNI_CreateJavaVM result 0",
      "FindClass steps/Steps found",
      "main steps.Steps thread=\"main\" args=[]",
  });
  ExpectInOrder(ReadLines(work + ".out"), {"| runs", "end"});
}

TEST(TestJvm, AbortStepCallsTheAbortHook) {
  std::string classes = ClassWithScript("abort", "abort\n");
  ChildResult result = RunChild("abort", classes, "run steps/Steps", "");
  EXPECT_EQ(result.exitCode, 70);  // what the child's abort hook ends with
  EXPECT_NE(Lf(result.out).find("abort hook\nvfprintf: #\\n# A fatal error"), std::string::npos)
      << result.out;
}

}  // namespace
