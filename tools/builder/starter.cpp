#include "tools/builder/starter.h"

#include <map>
#include <optional>
#include <string_view>

#include "tools/builder/build_error.h"
#include "tools/builder/configuration.h"

namespace {

// What each key does, by its full name ("splash.seconds"): one or more
// lines, written as comments above the key.
const std::map<std::string_view, std::string_view> kKeyComments = {
    {"main-class", "The Java class whose main method runs."},
    {"class-path",
     "Class-path entries separated by \";\", relative to the executable's directory.\n"
     "A folder adds every .jar and .zip in it; %NAME% expands an environment variable."},
    {"jvm-path",
     "jvm.dll paths to try first (search step 0), separated by \";\". Write them with\n"
     "backslashes, e.g. 'jre\\bin\\server\\jvm.dll' beside the executable."},
    {"jvm-options", "Options for the Java VM, split like a command line: -Xmx512m \"-Dname=a b\"."},
    {"jvm-search-order",
     "Where to look for a Java runtime, one digit a step, from the left: 0 jvm-path,\n"
     "6 and 7 the registry keys of Java 9 and later, 1 to 4 those of older runtimes,\n"
     "5 and 8 JAVA_HOME. \"01234\" is the classic order."},
    {"jni-version", "The lowest JNI version the runtime must offer (0x00010006: Java 6)."},
    {"app-options", "Arguments for main when the command line has none."},
    {"static-options", "Arguments always put before the others."},
    {"working-directory", "The directory made current for the application; empty: the executable's."},
    {"change-directory-early", "Enter working-directory before the runtime is searched."},
    {"restore-start-directory", "Go back to the directory the launcher was started in before main runs."},
    {"allow-multiple-instances", "false: a second start shows messages.already-running and ends."},
    {"on-second-start",
     "With allow-multiple-instances = false: \"message\" shows messages.already-running;\n"
     "\"activate\" brings the running instance's window to the front instead."},
    {"ini-file", "A file name beside the executable whose [Application Configuration] overrides\n"
                 "JvmOptions, AppOptions, StaticOptions, StdOutFile, StdErrFile, ShowConsole."},
    {"priority", "Process priority: realtime, high, above-normal, normal, below-normal, idle, unchanged."},
    {"stdout-mode", "Standard output: \"unchanged\", \"file\" (to stdout-file) or \"captured\"\n"
                    "(shown as the details when the launch fails)."},
    {"stderr-mode", "Standard error: the same choices."},
    {"stdout-file", "The file of standard output in \"file\" mode, emptied at each start."},
    {"stderr-file", "The file of standard error in \"file\" mode."},
    {"console", "true: a console launcher, for programs run from a command prompt."},
    {"icon", "An .ico file whose images become the application's icon."},
    {"archives.files", ".jar and .zip files to embed, extracted at start-up and added to the class path."},
    {"archives.extraction", "Where they are extracted: \"executable-directory\", \"subdirectory\" or \"temp\"."},
    {"archives.delete-on-exit", "Delete the extracted archives when the application ends."},
    {"splash.bitmap", "A .bmp file shown while the Java VM starts; needed when the splash is on."},
    {"splash.title", "The window text of the splash window."},
    {"splash.seconds", "Close the splash after this many seconds; 0: not by time."},
    {"splash.wait-for-window", "Keep the splash until the application shows a window."},
    {"service.name", "The Windows service name; empty: the launcher is no service."},
    {"service.description", "The service's description."},
    {"service.install-switch", "The command-line switch that installs the service."},
    {"service.uninstall-switch", "The switch that removes it."},
    {"service.run-switch", "The switch with which the service manager starts it."},
    {"service.start-arguments", "Arguments of main when the service starts."},
    {"service.stop-arguments", "Arguments of the second main call that stops the application."},
    {"service.dependencies", "Services this one depends on, separated by \";\"."},
    {"service.manual-start", "Start on demand instead of automatically."},
    {"service.stop-by-system-exit", "A stop request calls System.exit instead of main with stop-arguments."},
    {"service.interactive", "The service may interact with the desktop."},
    {"service.service-only", "The program may only run as a service."},
    {"messages.already-running", "Shown when a second copy starts."},
    {"messages.file-access", "A file or directory operation failed (%s: the path)."},
    {"messages.archive-not-written", "An embedded archive cannot be extracted (%s: the path)."},
    {"messages.java-not-found", "No usable Java runtime was found."},
    {"messages.cannot-load-jvm", "The runtime library does not load (%s: the jvm.dll path)."},
    {"messages.no-jni-interfaces", "The runtime lacks the JNI entry points (%s: the jvm.dll path)."},
    {"messages.cannot-create-vm", "Creating the VM failed (%s: the jvm.dll path)."},
    {"messages.cannot-attach-thread", "A thread cannot attach to the VM."},
    {"messages.class-not-found", "A class is missing (%s: the class)."},
    {"messages.method-not-found", "A method is missing (%s: the method)."},
    {"messages.object-creation-failed", "An object cannot be created (%s: the class)."},
    {"messages.string-argument-failed", "An argument string cannot be passed (%s: the class)."},
    {"messages.invoke-failed", "A Java method threw (%s: the method)."},
    {"messages.service-installed", "After installing the service (%s: its name)."},
    {"messages.service-uninstalled", "After removing the service (%s: its name)."},
    {"messages.service-already-installed", "Installing a service that is installed (%s: its name)."},
    {"messages.service-started", "The service started; to the event log (%s: its name)."},
    {"messages.service-stopped", "The service stopped; to the event log (%s: its name)."},
    {"messages.service-cannot-start", "The service failed to start; to the event log (%s: its name)."},
    {"messages.service-stop-timeout", "A stop took more than 30 seconds (%s: the service's name)."},
    {"messages.service-only", "A service-only program was started by hand."},
    {"version.company-name", "Shown in the file's properties, as are the keys below."},
    {"version.file-description", "Default: the product name."},
    {"version.file-version", "One to four numbers separated by dots; also the numeric file version."},
    {"version.internal-name", "The internal name."},
    {"version.legal-copyright", "The copyright notice."},
    {"version.legal-trademarks", "The trademarks."},
    {"version.original-filename", "The file name the executable was built as."},
    {"version.product-name", "Default: the main class's simple name."},
    {"version.product-version", "Default: the file version."},
    {"version.comments", "Comments."},
    {"manifest.execution-level", "\"asInvoker\", \"highestAvailable\" or \"requireAdministrator\"."},
    {"manifest.dpi-awareness", "\"unaware\", \"system\", \"per-monitor\" or \"per-monitor-v2\"."},
    {"manifest.code-page",
     "\"utf-8\": every text, path and argument may hold any Unicode character (Windows 10\n"
     "1903 and later); \"system\": the system's ANSI code page, texts in Windows-1252."},
};

// Keys whose default is no file at all: written commented out, with an example.
const std::map<std::string_view, std::string_view> kFileKeys = {
    {"icon", "# icon = \"app.ico\"\n"},
    {"archives.files", "files = []\n"},
    {"splash.bitmap", "# bitmap = \"splash.bmp\"\n"},
};

void AddComment(std::string& out, std::string_view key) {
  auto it = kKeyComments.find(key);
  if (it == kKeyComments.end()) return;
  std::string_view text = it->second;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    out += "# ";
    out += text.substr(0, end);
    out += '\n';
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

void AddFileKey(std::string& out, std::string_view key) {
  AddComment(out, key);
  out += kFileKeys.at(key);
}

}  // namespace

std::string StarterConfiguration(const std::string& mainClass) {
  // Checked as the UTF-8 configuration it becomes.
  std::string problem = MainClassProblem(mainClass, CodePage::kUtf8);
  if (!problem.empty()) throw BuildError("--new: " + problem);
  if (mainClass.size() > 255) throw BuildError("--new: the class name is longer than 255 bytes");
  std::string printed = PrintConfiguration(DefaultConfiguration(mainClass), std::nullopt);
  std::string simpleName = mainClass.substr(mainClass.rfind('.') + 1);
  std::string out =
      "# The launcher of " + mainClass + ", for vantrel-build. Build it with\n"
      "#   vantrel-build --config THIS.toml --output " + simpleName + ".exe\n"
      "# (add --arch x86_64 for a 64-bit launcher). Every key holds its default:\n"
      "# change what you need and delete the rest as you like. docs/configuration.md\n"
      "# describes each key in full.\n\n";
  std::string table;
  std::string_view rest = printed;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line[0] == '#') {
      if (line.empty()) out += '\n';
      continue;
    }
    if (line[0] == '[') {
      table = std::string(line.substr(1, line.size() - 2));
      out += std::string(line) + '\n';
      if (table == "archives") AddFileKey(out, "archives.files");
      if (table == "splash") AddFileKey(out, "splash.bitmap");
      continue;
    }
    std::string key = std::string(line.substr(0, line.find(" = ")));
    std::string fullKey = table.empty() ? key : table + "." + key;
    AddComment(out, fullKey);
    out += std::string(line) + '\n';
    if (fullKey == "console") AddFileKey(out, "icon");
  }
  return out;
}
