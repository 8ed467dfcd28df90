// Class-path assembly of lib trees with 1,000 archives in 20 directories and
// 10,000 in 200: prints the time per entry of each and their ratio, which
// stays near 1 while appending costs amortised constant time per entry.
// Not a test: run it with the target class_path_benchmark_run.

#include <cstdio>
#include <cstring>
#include <string>

#include "base/unique_handle.h"
#include "config/configuration.h"
#include "runtime/class_path.h"
#include "ui/messages.h"

namespace {

constexpr int kArchivesPerDirectory = 50;
constexpr int kRuns = 9;

struct Tree {
  const char* name;
  int directories;
};

void MakeTree(const Tree& tree) {
  CreateDirectoryA(tree.name, nullptr);
  for (int d = 0; d < tree.directories; ++d) {
    std::string directory = std::string(tree.name) + "\\d" + std::to_string(d);
    CreateDirectoryA(directory.c_str(), nullptr);
    for (int f = 0; f < kArchivesPerDirectory; ++f) {
      std::string path = directory + "\\archive-" + std::to_string(f) + ".jar";
      UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
  }
}

void RemoveTree(const Tree& tree) {
  for (int d = 0; d < tree.directories; ++d) {
    std::string directory = std::string(tree.name) + "\\d" + std::to_string(d);
    for (int f = 0; f < kArchivesPerDirectory; ++f) {
      DeleteFileA((directory + "\\archive-" + std::to_string(f) + ".jar").c_str());
    }
    RemoveDirectoryA(directory.c_str());
  }
  RemoveDirectoryA(tree.name);
}

std::size_t CountEntries(const std::string& options) {
  std::size_t count = 0;
  for (std::size_t at = options.find(".jar"); at != std::string::npos; at = options.find(".jar", at + 1)) ++count;
  return count;
}

double Seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& end) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The file system's share: the same walk without building any text.
std::size_t CountArchives(const std::string& directory) {
  std::size_t count = 0;
  WIN32_FIND_DATAA found;
  UniqueFind search(FindFirstFileA((directory + "\\*.*").c_str(), &found));
  if (!search) return 0;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ++count;
    } else if (found.cFileName[0] != '.') {
      count += CountArchives(directory + "\\" + found.cFileName);
    }
  } while (FindNextFileA(search.get(), &found));
  return count;
}

// One assembly, in seconds; negative when it failed or missed entries.
double TimeAssembly(const Tree& tree, std::size_t archives) {
  launcherConfig.jvmOptions = "-Xmx256m";
  launcherConfig.classPath = std::string("Tamo.jar;") + tree.name;
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  bool built = BuildClassPathOption();
  QueryPerformanceCounter(&end);
  if (!built || CountEntries(launcherConfig.jvmOptions) != archives + 1) return -1;
  return Seconds(start, end);
}

// One bare walk, in seconds; negative when it missed entries.
double TimeListing(const Tree& tree, std::size_t archives) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  std::size_t count = CountArchives(tree.name);
  QueryPerformanceCounter(&end);
  return count == archives ? Seconds(start, end) : -1;
}

}  // namespace

int main() {
  messageTarget.mode = MessageMode::kConsole;
  char base[MAX_PATH + 1];
  GetTempPathA(sizeof base, base);
  std::string directory = std::string(base) + "vantrel-class-path-benchmark-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(directory.c_str(), nullptr);
  SetCurrentDirectoryA(directory.c_str());

  const Tree trees[] = {{"lib1000", 20}, {"lib10000", 200}};
  std::size_t archives[2];
  for (int i = 0; i < 2; ++i) {
    archives[i] = static_cast<std::size_t>(trees[i].directories) * kArchivesPerDirectory;
    MakeTree(trees[i]);
  }
  // The best of several runs, taken in turns, so that a busy moment of the
  // machine weighs on both sizes alike.
  double assembly[2] = {1e9, 1e9};
  double listing[2] = {1e9, 1e9};
  bool failed = false;
  for (int run = 0; run < kRuns; ++run) {
    for (int i = 0; i < 2; ++i) {
      double seconds = TimeAssembly(trees[i], archives[i]);
      double walk = TimeListing(trees[i], archives[i]);
      failed = failed || seconds < 0 || walk < 0;
      if (seconds < assembly[i]) assembly[i] = seconds;
      if (walk < listing[i]) listing[i] = walk;
    }
  }
  for (const Tree& tree : trees) RemoveTree(tree);
  SetCurrentDirectoryA(base);
  RemoveDirectoryA(directory.c_str());
  if (failed) {
    std::fprintf(stderr, "a class-path assembly failed or missed archives\n");
    return 1;
  }

  double perEntry[2];
  for (int i = 0; i < 2; ++i) {
    perEntry[i] = assembly[i] / static_cast<double>(archives[i]);
    std::printf("%6lu archives in %3d directories: %8.2f ms, %6.2f us per entry "
                "(the directory listing alone: %6.2f us per entry)\n",
                static_cast<unsigned long>(archives[i]), trees[i].directories, assembly[i] * 1e3, perEntry[i] * 1e6,
                listing[i] / static_cast<double>(archives[i]) * 1e6);
  }
  std::printf("best of %d runs each; per-entry time, 10,000 against 1,000: %.2fx (target: within 1.5x)\n", kRuns,
              perEntry[1] / perEntry[0]);
  return 0;
}
