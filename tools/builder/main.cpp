// vantrel-build: writes an application's configuration into a prebuilt
// launcher, or prints the configuration a launcher carries.

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tools/builder/base_launchers.h"
#include "tools/builder/build_error.h"
#include "tools/builder/cp1252.h"
#include "tools/builder/configuration.h"
#include "tools/builder/file_io.h"
#include "tools/builder/pe_image.h"
#include "tools/builder/pictures.h"
#include "tools/builder/starter.h"

namespace {

// Printed to standard output for --help, and to standard error after every usage problem.
const char kUsage[] =
    "usage: vantrel-build --config APP.toml --output APP.exe [--arch i686|x86_64 | --launcher BASE.exe]\n"
    "                     [--depfile FILE] [--console]\n"
    "       vantrel-build --print LAUNCHER.exe [--extract DIR]\n"
    "       vantrel-build --new MAIN.CLASS > APP.toml\n"
    "       vantrel-build --version [--arch i686|x86_64 | --launcher BASE.exe]\n"
    "\n"
    "  --config APP.toml    the application's configuration\n"
    "  --output APP.exe     the configured launcher to write\n"
    "  --arch ARCH          the base launcher of this build to configure: i686 (the\n"
    "                       default, 32-bit) or x86_64 (64-bit)\n"
    "  --launcher BASE.exe  configure this launcher instead (i686 or x86-64)\n"
    "  --depfile FILE       also write the files the build read, as a make rule\n"
    "  --console            build a console launcher, as `console = true` does\n"
    "  --print LAUNCHER.exe print the launcher's configuration as TOML\n"
    "  --extract DIR        with --print: write the embedded archives, splash\n"
    "                       bitmap and icon into DIR; save the TOML there too, and\n"
    "                       building from it gives the same launcher again\n"
    "  --new MAIN.CLASS     print a starter configuration: every key at its default\n"
    "  --version            print the version of the builder and of its base launchers\n";

// Status 2 sets wrong usage apart from build failures, which return 1.
int Usage(const char* problem) {
  std::fprintf(stderr, "vantrel-build: %s\n%s", problem, kUsage);
  return 2;
}

// A file name in a make rule as compilers write them, which make and ninja
// both read back: a space, '#' or ':' is escaped with a backslash, and so are
// the backslashes right before it (elsewhere a backslash is itself); '$' is
// doubled. A line break or a final backslash has no such form.
std::string DepfileEscape(const std::string& name) {
  // Both are refused up front: a line break would end the rule, and a final backslash would escape
  // whatever follows the name in the rule.
  if (name.find_first_of("\n\r") != std::string::npos || (!name.empty() && name.back() == '\\')) {
    throw BuildError(name + ": a file name that a depfile cannot hold (a line break or a final backslash)");
  }
  std::string out;
  std::size_t backslashes = 0;  // how many came right before
  for (char c : name) {
    // Example: "a", backslash, space, "b" becomes "a", three backslashes, space, "b": the
    // backslash before the space is doubled, then the space is escaped. A tab is treated like a
    // space.
    if (c == ' ' || c == '\t' || c == '#' || c == ':') out.append(backslashes + 1, '\\');
    if (c == '$') out += '$';
    out += c;
    // Counts the run of backslashes just written, so that a following special character can double
    // them.
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

// Writes the launcher and, when asked, the depfile: each complete before
// either is put in place.
void Build(const std::string& launcher, const std::string& config, const std::string& output, const std::string& depfile,
           bool console) {
  LauncherConfiguration configuration = ReadConfigurationFile(PathFromText(config));
  // Runs before the warnings are printed, so any warnings it adds to the configuration come out
  // with the rest; it is given the output's directory.
  ApplyJarManifest(configuration, PathFromText(output).parent_path());
  for (const std::string& warning : configuration.warnings) std::fprintf(stderr, "vantrel-build: %s\n", warning.c_str());
  PeImage input(ReadWholeFile(PathFromText(launcher)), launcher);
  // The base image's resources are read, rewritten from the configuration, and held by
  // ConfiguredImage together with the input image.
  ConfiguredImage image(input, ApplyConfiguration(input.ReadResources(), configuration, launcher));
  // Either the key or --console makes a console launcher; neither one can switch it off.
  image.SetConsole(configuration.console || console);
  std::string rule;
  if (!depfile.empty()) {
    // The output depends on the base launcher and on every file the configuration read, each name
    // escaped and placed on its own continued line.
    rule = DepfileEscape(output) + ": " + DepfileEscape(launcher);
    for (const auto& path : configuration.inputFiles) rule += " \\\n  " + DepfileEscape(PathText(path));
    rule += "\n";
  }
  OutputFiles outputs;
  image.WriteTo(outputs.Add(PathFromText(output), AtomicOutputFile::Kind::kExecutable));
  // The depfile is staged from the rule's bytes, while the launcher is written through the handle
  // that Add returns.
  if (!depfile.empty()) outputs.Add(PathFromText(depfile), reinterpret_cast<const std::uint8_t*>(rule.data()), rule.size());
  outputs.CommitAll();
}

// The embedded files of --print --extract, under the names the printed
// configuration gives them, added to `outputs` for the caller to commit.
void AddExtractedFiles(const LauncherConfiguration& configuration, const ExtractedFileNames& names,
                       const std::string& extract, OutputFiles& outputs) {
  std::filesystem::path directory = PathFromText(extract);
  std::error_code error;
  // An existing directory is accepted; only a failure to create it is an error.
  std::filesystem::create_directories(directory, error);
  if (error) throw BuildError(extract + ": cannot create the directory");
  if (!configuration.icon.empty()) {
    std::vector<std::uint8_t> file = IconFileFromResources(configuration.icon, resource_id::kIconGroup);
    outputs.Add(directory / PathFromText(names.icon), file.data(), file.size());
  }
  for (std::size_t i = 0; i < configuration.archives.size(); ++i) {
    const EmbeddedArchive& archive = configuration.archives[i];
    // Each archive gets the last-write time stored with it, so the extracted file carries that
    // time.
    outputs.Add(directory / PathFromText(names.archives[i]), archive.data.data(), archive.data.size())
        .SetTime(archive.lastWriteTime);
  }
  if (!configuration.splashBitmap.empty()) {
    std::vector<std::uint8_t> file = BitmapFileFromResource(configuration.splashBitmap);
    outputs.Add(directory / PathFromText(names.splashBitmap), file.data(), file.size());
  }
}

void Print(const std::string& launcher, const std::optional<std::string>& extract) {
  PeImage input(ReadWholeFile(PathFromText(launcher)), launcher);
  LauncherConfiguration configuration = ConfigurationFromResources(input.ReadResources(), launcher);
  // The console flag comes from the image itself rather than from its resources.
  configuration.console = input.IsConsole();
  for (const std::string& warning : configuration.warnings) std::fprintf(stderr, "vantrel-build: %s\n", warning.c_str());
  ExtractedFileNames names = ExtractedNames(configuration);
  // With --extract, the printed TOML names the extracted files; without it, a null pointer leaves
  // them unnamed.
  std::string text = PrintConfiguration(configuration, extract ? &names : nullptr);
  // The extracted files are put in place only once all are written and the
  // configuration is out.
  OutputFiles outputs;
  if (extract) AddExtractedFiles(configuration, names, *extract, outputs);
  // Standard output is written and flushed before the commit, so a failed write leaves no
  // extracted files in place.
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0) throw BuildError("cannot write the configuration to standard output");
  outputs.CommitAll();
  if (!extract) {
    // The TOML names embedded files only in comments: building from it would
    // leave them out, which nothing in its text shows.
    std::vector<std::string> left;
    // Example: two archives and an icon give "archives and icon ... are"; one archive alone gives
    // "archive ... is".
    if (!configuration.archives.empty()) left.push_back(configuration.archives.size() == 1 ? "archive" : "archives");
    if (!configuration.splashBitmap.empty()) left.push_back("splash bitmap");
    if (!configuration.icon.empty()) left.push_back("icon");
    if (!left.empty()) {
      std::string list = left[0];
      for (std::size_t i = 1; i < left.size(); ++i) list += (i + 1 == left.size() ? " and " : ", ") + left[i];
      bool plural = left.size() > 1 || left[0] == "archives";
      std::fprintf(stderr, "vantrel-build: %s: the embedded %s %s not reproduced without --extract DIR\n",
                   launcher.c_str(), list.c_str(), plural ? "are" : "is");
    }
  }
}

// The base launcher of `arch` beside the builder; throws BuildError saying
// where it looked.
std::string FindBase(const char* argv0, const std::string& arch) {
  BaseLauncherSearch search = FindBaseLauncher(BuilderDirectory(argv0), arch);
  if (search.found) return PathText(*search.found);
  std::string places;
  // Each place tried, joined with commas for the error message.
  for (const std::string& place : search.looked) places += (places.empty() ? "" : ", ") + place;
  std::string other = Is64BitArchitecture(arch) ? "i686" : "x86_64";
  throw BuildError("no " + arch + " base launcher found (looked for " + places +
                   "); give one with --launcher BASE.exe, or choose the other with --arch " + other);
}

// A launcher given with --launcher must have the width --arch names.
void CheckWidth(const std::string& launcher, const std::string& arch) {
  // Reads the whole launcher only to learn its width; Build later reads it again.
  PeImage image(ReadWholeFile(PathFromText(launcher)), launcher);
  if (image.Is64() != Is64BitArchitecture(arch)) {
    throw BuildError(launcher + ": a " + (image.Is64() ? "64" : "32") + "-bit launcher, but --arch " + arch +
                     " asks for a " + (image.Is64() ? "32" : "64") + "-bit one");
  }
}

void PrintVersion(const char* argv0, const std::string& launcher, const std::string& arch) {
  // The macro must expand to a string literal, which joins the text by concatenation.
  std::string out = "vantrel-build " VANTREL_BUILDER_VERSION "\n";
  auto line = [&out](const std::string& what, const std::string& path) {
    out += what + ": " + LauncherVersion(PathFromText(path)) + " (" + path + ")\n";
  };
  if (!launcher.empty()) {
    line("base launcher", launcher);
  } else {
    // Without --launcher, each base width is looked up, limited to --arch when it is given. A
    // missing launcher is reported in the output and is not treated as an error.
    for (const char* each : {"i686", "x86_64"}) {
      if (!arch.empty() && arch != each) continue;
      BaseLauncherSearch search = FindBaseLauncher(BuilderDirectory(argv0), each);
      if (search.found) {
        line(std::string(each) + " base launcher", PathText(*search.found));
        continue;
      }
      std::string places;
      for (const std::string& place : search.looked) places += (places.empty() ? "" : ", ") + place;
      out += std::string(each) + " base launcher: not found (looked for " + places + ")\n";
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int RunBuilder(int argc, char** argv) {
  std::string launcher, config, output, depfile, print, arch, mainClass;
  std::optional<std::string> extract;
  bool console = false, version = false;
  // Arguments are read left to right, and a repeated option keeps its last value.
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--console" || option == "--version") {
      (option == "--console" ? console : version) = true;
      continue;
    }
    // Maps each option that takes a text to its variable. --extract is handled apart because it
    // fills a std::optional.
    std::string* target = option == "--launcher" ? &launcher
                          : option == "--config" ? &config
                          : option == "--output" ? &output
                          : option == "--depfile" ? &depfile
                          : option == "--print"   ? &print
                          : option == "--arch"    ? &arch
                          : option == "--new"     ? &mainClass
                                                  : nullptr;
    if (option == "--extract") {
      if (i + 1 >= argc) return Usage("--extract needs a directory");
      extract = argv[++i];
      continue;
    }
    if (target == nullptr) return Usage(("unknown option " + option).c_str());
    // A value must be the next argument and must not be empty.
    if (i + 1 >= argc || argv[i + 1][0] == '\0') return Usage((option + " needs a value").c_str());
    *target = argv[++i];
  }
  if (!arch.empty() && !IsKnownArchitecture(arch)) return Usage(("--arch " + arch + ": give i686 or x86_64").c_str());
  // --launcher or --arch alone implies building unless --version is given, where they choose which
  // base launchers to report. For example, "--arch x86_64" alone counts as building and then fails
  // for want of --config and --output.
  bool building = !config.empty() || !output.empty() || (!version && (!launcher.empty() || !arch.empty()));
  // The bools add as 0 or 1, so exactly one mode must be asked for.
  int modes = building + !print.empty() + !mainClass.empty() + version;
  if (modes != 1) return Usage("give either --config and --output, or --print, --new or --version");
  if (building && (config.empty() || output.empty())) return Usage("building needs both --config and --output");
  if (!building && !depfile.empty()) return Usage("--depfile goes with building");
  if (!building && console) return Usage("--console goes with building");
  if (print.empty() && extract) return Usage("--extract goes with --print");
  try {
    // Runs before any mode, so --version with both options also refuses a launcher of the wrong
    // width.
    if (!arch.empty() && !launcher.empty()) CheckWidth(launcher, arch);
    if (version) {
      PrintVersion(argv[0], launcher, arch);
    } else if (!mainClass.empty()) {
      std::string text = StarterConfiguration(mainClass);
      std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (building) {
      // i686 is the base when neither --launcher nor --arch is given.
      if (launcher.empty()) launcher = FindBase(argv[0], arch.empty() ? "i686" : arch);
      Build(launcher, config, output, depfile, console);
    } else {
      Print(print, extract);
    }
    // A last flush catches write errors for every mode, --version and --new included.
    if (std::fflush(stdout) != 0) throw BuildError("cannot write to standard output");
  } catch (const BuildError& error) {
    std::fprintf(stderr, "vantrel-build: %s\n", error.what());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vantrel-build: %s\n", error.what());
    return 1;
  }
  return 0;
}

#ifdef _WIN32
// Arguments arrive as UTF-16 and are handled as UTF-8, so that any file name works.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> texts;
  for (int i = 0; i < argc; ++i) {
    texts.push_back(Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(argv[i]))));
  }
  std::vector<char*> pointers;
  // Pointers are taken only after every text has been pushed, because growing `texts` could move
  // the strings' buffers.
  for (std::string& text : texts) pointers.push_back(text.data());
  // No null pointer ends the array; RunBuilder reads only argc entries.
  return RunBuilder(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return RunBuilder(argc, argv); }
#endif
