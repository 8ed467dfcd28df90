/*
 * Runs conformance_child with its standard output and error sent to files beside a freshly emptied
 * work directory, waits for it, and reads both files back into a ChildResult. The environment is
 * adjusted in this process before spawning, because the child receives this process's environ.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/conformance/runner_platform.h"

extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

}  // namespace

ChildResult RunScenario(const std::string& scenario) {
  const std::string work = std::string(VANTREL_CONFORMANCE_WORK) + "/" + scenario;
  // Removing the directory clears files left by an earlier run; the .out and .err files sit beside
  // it, not inside it, and are truncated when the child opens them.
  std::filesystem::remove_all(work);
  std::filesystem::create_directories(work);
  const std::string outPath = work + ".out";
  const std::string errPath = work + ".err";

  // The real runtime writes text in the locale's charset: make it UTF-8, and
  // keep options from the environment out of its output.
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("JAVA_TOOL_OPTIONS");
  unsetenv("_JAVA_OPTIONS");
  unsetenv("JDK_JAVA_OPTIONS");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> args = {VANTREL_CONFORMANCE_CHILD, VANTREL_CONFORMANCE_RUNTIME,
                                   VANTREL_CONFORMANCE_CLASS_PATH, work, scenario};
  std::vector<char*> argv;
  // The pointers point into args, which is not resized afterwards, so they stay valid through the
  // spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  ChildResult result;
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by signal 11, for example, reports 139; if the spawn fails, exitCode stays
    // -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadAll(outPath);
  result.err = ReadAll(errPath);
  return result;
}
