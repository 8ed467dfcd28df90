// Runs one JNI scenario against a Java runtime and prints what it observes,
// one fact per line, for conformance_test to compare. The same scenarios run
// against a real runtime (Linux) and against the test runtime (Windows).
//
// usage: conformance_child RUNTIME CLASS_PATH WORK_DIRECTORY SCENARIO
//        conformance_child RUNTIME CLASS_PATH WORK_DIRECTORY run CLASS [ARG...]
// The second form runs any class's main as a launcher would (both streams to
// java.txt, then DetachCurrentThread and DestroyJavaVM).
//
// The "launcher_" scenarios go through the launcher's own Java calls
// (runtime/java_calls.h); what they would show is printed as "shown: TEXT"
// or "shown with output: TEXT".
//
// Java's own output goes to files in WORK_DIRECTORY, through System.setOut and
// System.setErr as a launcher sets them; the VM's own messages reach the
// "vfprintf" hook, which collects them for the "vfprintf:" lines.

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/discovery_rules.h"
#include "runtime/java_calls.h"
#include "runtime/jni_types.h"
#include "runtime/vm_options.h"
#include "tests/conformance/child_platform.h"

namespace {

std::string runtimePath;
std::string classPath;
std::string workDirectory;

JavaVM* vm = nullptr;
JNIEnv* env = nullptr;

std::mutex vmTextLock;
std::string vmText;  // what the runtime printed through the vfprintf hook

void Say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The collected VM text, line feeds shown as \n so that a message's pieces
// and line ends stay visible; then emptied.
void SayVmText() {
  std::string text;
  {
    std::lock_guard<std::mutex> hold(vmTextLock);
    text.swap(vmText);
  }
  std::string shown;
  for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
  Say("vfprintf: %s", shown.c_str());
}

jint JNICALL VfprintfHook(FILE*, const char* format, va_list arguments) {
  char buffer[4096];
  int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  std::lock_guard<std::mutex> hold(vmTextLock);
  vmText += buffer;
  return n;
}

std::string fileShownAtExit;  // shown by the exit hook when set

void SayFile(const std::string& name);

void JNICALL ExitHook(jint code) {
  Say("exit hook %d", static_cast<int>(code));
  SayVmText();
  if (!fileShownAtExit.empty()) SayFile(fileShownAtExit);
  std::exit(code);
}

void JNICALL AbortHook() {
  Say("abort hook");
  SayVmText();
  std::_Exit(70);
}

enum class Hooks { kLast, kFirst };

// Creates the VM with `options` and the three hooks, which come after the
// options as a launcher passes them, or before them.
jint CreateVm(std::vector<std::string> options, Hooks hooks) {
  CreateJavaVMFunction create = LoadCreateJavaVM(runtimePath);
  if (create == nullptr) {
    Say("no JNI_CreateJavaVM");
    std::exit(2);
  }
  std::vector<JavaVMOption> array;
  auto addHooks = [&] {
    array.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(VfprintfHook)});
    array.push_back({const_cast<char*>("abort"), reinterpret_cast<void*>(AbortHook)});
    array.push_back({const_cast<char*>("exit"), reinterpret_cast<void*>(ExitHook)});
  };
  if (hooks == Hooks::kFirst) addHooks();
  for (std::string& option : options) array.push_back({option.data(), nullptr});
  if (hooks == Hooks::kLast) addHooks();
  JavaVMInitArgs args{JNI_VERSION_1_2, static_cast<jint>(array.size()), array.data(), JNI_FALSE};
  jint result = create(&vm, reinterpret_cast<void**>(&env), &args);
  Say("create: %d", static_cast<int>(result));
  return result;
}

// The module path: "modules" beside the first class-path entry, holding the
// modular jar vantrel.modular.jar. Shown as MODULES, which reads the same on
// every machine.
std::string ModulePath() {
  std::string first = classPath.substr(0, classPath.find_first_of(";:", 2));
  return first.substr(0, first.find_last_of("\\/")) + (first.find('\\') != std::string::npos ? "\\" : "/") +
         "modules";
}

// Creates the VM with `options` arranged as the launcher passes them, hooks
// included (runtime/vm_options.h).
jint CreateVmAsLauncher(std::vector<std::string> options) {
  CreateJavaVMFunction create = LoadCreateJavaVM(runtimePath);
  if (create == nullptr) {
    Say("no JNI_CreateJavaVM");
    std::exit(2);
  }
  std::vector<char*> tokens;
  for (std::string& option : options) tokens.push_back(option.data());
  std::vector<JavaVMOption> array(options.size() + 3);
  VmHooks hooks = {reinterpret_cast<void*>(VfprintfHook), reinterpret_cast<void*>(AbortHook),
                   reinterpret_cast<void*>(ExitHook)};
  int count = ArrangeVmOptions(tokens.data(), static_cast<int>(tokens.size()), hooks, array.data());
  for (int i = 0; i < count; ++i) {
    std::string shown = array[i].optionString;
    std::size_t modules = shown.find(ModulePath());
    if (modules != std::string::npos) shown.replace(modules, ModulePath().size(), "MODULES");
    Say("option %s%s", shown.c_str(), array[i].extraInfo ? " (hook)" : "");
  }
  JavaVMInitArgs args{JNI_VERSION_1_2, count, array.data(), JNI_FALSE};
  jint result = create(&vm, reinterpret_cast<void**>(&env), &args);
  Say("create: %d", static_cast<int>(result));
  return result;
}

void CreateWithClassPath() {
  if (CreateVm({"-Djava.class.path=" + classPath}, Hooks::kLast) != JNI_OK) std::exit(2);
}

std::u16string Utf16(const std::string& utf8) {
  std::u16string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i++]);
    unsigned code = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) code = c & (0x3F >> extra);
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
      code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

jstring JavaString(JNIEnv* e, const std::string& utf8) {
  std::u16string units = Utf16(utf8);
  return e->NewString(units.data(), static_cast<jsize>(units.size()));
}

std::string Text(JNIEnv* e, jobject string) {
  if (string == nullptr) return "null";
  const char* bytes = e->GetStringUTFChars(static_cast<jstring>(string), nullptr);
  std::string text = bytes;
  e->ReleaseStringUTFChars(static_cast<jstring>(string), bytes);
  return text;
}

// The UTF-16 units of a Java string (none for null).
std::u16string JavaUnits(JNIEnv* e, jobject string) {
  if (string == nullptr) return {};
  auto text = static_cast<jstring>(string);
  const jchar* units = e->GetStringChars(text, nullptr);
  std::u16string copy(units, units + e->GetStringLength(text));
  e->ReleaseStringChars(text, units);
  return copy;
}

void SayPending(JNIEnv* e, const char* what) {
  Say("%s: %d", what, e->ExceptionCheck() ? 1 : 0);
}

// Java's output file `name` of the work directory, each line as "| line".
// The bytes of a file in the work directory; false when it cannot be read.
bool ReadWorkFile(const std::string& name, std::string& bytes) {
  FILE* file = std::fopen(JoinPath(workDirectory, name).c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return true;
}

void SayFile(const std::string& name) {
  std::string bytes;
  if (!ReadWorkFile(name, bytes)) {
    Say("file %s: missing", name.c_str());
    return;
  }
  std::string text = DefaultCharsetToUtf8(bytes);
  Say("file %s:", name.c_str());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Say("| %s", line.c_str());
    start = stop + 1;
  }
}

void Fail(const char* what) {
  Say("failed: %s", what);
  if (env->ExceptionCheck()) env->ExceptionDescribe();
  std::exit(2);
}

// As a launcher points a system stream at a file: a PrintStream over a
// FileOutputStream(name, false), passed to System.setOut or System.setErr.
jobject OpenPrintStream(JNIEnv* e, const std::string& name) {
  jstring path = JavaString(e, JoinPath(workDirectory, name));
  jclass fileClass = e->FindClass("java/io/FileOutputStream");
  if (fileClass == nullptr) Fail("FileOutputStream");
  jmethodID fileInit = e->GetMethodID(fileClass, "<init>", "(Ljava/lang/String;Z)V");
  if (fileInit == nullptr) Fail("FileOutputStream(String, boolean)");
  jobject file = e->NewObject(fileClass, fileInit, path, static_cast<jint>(JNI_FALSE));
  if (file == nullptr || e->ExceptionCheck()) Fail("new FileOutputStream");
  jclass printClass = e->FindClass("java/io/PrintStream");
  if (printClass == nullptr) Fail("PrintStream");
  jmethodID printInit = e->GetMethodID(printClass, "<init>", "(Ljava/io/OutputStream;)V");
  if (printInit == nullptr) Fail("PrintStream(OutputStream)");
  jobject stream = e->NewObject(printClass, printInit, file);
  if (stream == nullptr || e->ExceptionCheck()) Fail("new PrintStream");
  return stream;
}

void SetSystemStream(JNIEnv* e, jobject stream, const char* setter) {
  jclass system = e->FindClass("java/lang/System");
  if (system == nullptr) Fail("System");
  jmethodID method = e->GetStaticMethodID(system, setter, "(Ljava/io/PrintStream;)V");
  if (method == nullptr) Fail(setter);
  e->CallStaticVoidMethod(system, method, stream);
  if (e->ExceptionCheck()) Fail(setter);
}

// Both streams into one file through one shared PrintStream.
void RedirectBoth(const std::string& name) {
  jobject stream = OpenPrintStream(env, name);
  SetSystemStream(env, stream, "setOut");
  SetSystemStream(env, stream, "setErr");
}

jobjectArray StringArray(JNIEnv* e, const std::vector<jstring>& items) {
  jclass stringClass = e->FindClass("java/lang/String");
  jobjectArray array = e->NewObjectArray(static_cast<jsize>(items.size()), stringClass, nullptr);
  if (array == nullptr) Fail("String[]");
  for (std::size_t i = 0; i < items.size(); ++i)
    e->SetObjectArrayElement(array, static_cast<jsize>(i), items[i]);
  return array;
}

// Looks up and calls the static main of `className`; true when an exception
// is pending afterwards (it stays pending).
bool CallMainQuietly(JNIEnv* e, const char* className, const std::vector<jstring>& args) {
  jclass type = e->FindClass(className);
  if (type == nullptr) Fail(className);
  jmethodID main = e->GetStaticMethodID(type, "main", "([Ljava/lang/String;)V");
  if (main == nullptr) Fail("main");
  e->CallStaticVoidMethod(type, main, StringArray(e, args));
  return e->ExceptionCheck();
}

// The same, printing "pending: 0|1".
void CallMain(JNIEnv* e, const char* className, const std::vector<jstring>& args) {
  Say("pending: %d", CallMainQuietly(e, className, args) ? 1 : 0);
}

JNIEnv* AttachAs(const char* name) {
  JavaVMAttachArgs attach{JNI_VERSION_1_2, const_cast<char*>(name), nullptr};
  JNIEnv* attached = nullptr;
  Say("attach: %d", static_cast<int>(vm->AttachCurrentThread(&attached, &attach)));
  return attached;
}

void DescribeAndClear() {
  env->ExceptionDescribe();
  SayPending(env, "pending after describe");
  env->ExceptionClear();
}

// The launcher's Java calls, reporting by printing. The texts are the
// configuration's, in UTF-8 so that they print as they read.

void PrintReport(const char* prefix, const char* format, const char* argument) {
  char text[8192];
  if (argument == nullptr) {
    std::snprintf(text, sizeof text, "%s", format);
  } else {
    std::snprintf(text, sizeof text, format, argument);
  }
  Say("%s: %s", prefix, text);
}

void Shown(const char* format, const char* argument) { PrintReport("shown", format, argument); }

void ShownWithOutput(const char* format, const char* argument) {
  PrintReport("shown with output", format, argument);
}

const JavaCallPlatform kLauncherCalls = {
    AnsiToUtf16,
    Shown,
    ShownWithOutput,
    ShownWithOutput,
    "Unable to attach thread to the JVM.",
    "No se encuentra la clase: %s",
    "No se encuentra el método: %s",
    "Error en instanciación de objeto: %s",
    "Error asignando argumento string: %s",
    "Error invocando método: %s",
};

// The launcher's redirection: System.out to the file outName, System.err to
// errName, both in the work directory.
void LauncherRedirect(const std::string& outName, const std::string& errName) {
  std::string outPath = JoinPath(workDirectory, outName);
  std::string errPath = JoinPath(workDirectory, errName);
  bool redirected = RedirectStandardStreams(env, outPath.c_str(), "setOut", errPath.c_str(), "setErr",
                                            kLauncherCalls);
  Say("redirect: %d", redirected ? 1 : 0);
}

// The launcher's call of main; the texts are ANSI (Windows-1252).
void LauncherCallMain(const char* className, std::vector<const char*> statics,
                      std::vector<const char*> arguments) {
  bool called = CallMainMethod(env, className, static_cast<int>(statics.size()),
                               const_cast<char**>(statics.data()), static_cast<int>(arguments.size()),
                               const_cast<char**>(arguments.data()), kLauncherCalls);
  Say("main: %d", called ? 1 : 0);
}

void WriteWorkFile(const std::string& name, const char* text) {
  if (FILE* file = std::fopen(JoinPath(workDirectory, name).c_str(), "wb")) {
    std::fputs(text, file);
    std::fclose(file);
  }
}

// ---------------------------------------------------------------- scenarios

void UnknownOptionBeforeHooks() {
  CreateVm({"-Xbogus"}, Hooks::kLast);
  SayVmText();
}

void UnknownOptionAfterHooks() {
  CreateVm({"-Xbogus"}, Hooks::kFirst);
  SayVmText();
}

void UnknownXXOption() {
  CreateVm({"-XX:+VantrelBogus"}, Hooks::kFirst);
  SayVmText();
}

// The launcher's order: the complaint about a refused configured option
// reaches the "vfprintf" hook, none of it standard error.
void LauncherRefusedOption() {
  CreateVmAsLauncher({"-Dok=1", "-Xbogus"});
  SayVmText();
}

// The "abort" hook, given after the options, still ends a VM that cannot
// start with the options it was given.
void LauncherHeapTooLarge() {
  CreateVmAsLauncher({"-Xms64m", "-Xmx32m"});
  Say("create returned");
}

void HeapTooLarge() {
  CreateVm({"-Xms64m", "-Xmx32m"}, Hooks::kLast);
  Say("create returned");
}

void MissingClass() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  jclass type = env->FindClass("vantrel/conformance/Missing");
  Say("class: %s", type ? "found" : "null");
  SayPending(env, "pending");
  DescribeAndClear();
  SayVmText();
  SayFile("java.txt");
}

void MissingMethod() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  jclass type = env->FindClass("vantrel/conformance/NoMain");
  Say("class: %s", type ? "found" : "null");
  jmethodID main = env->GetStaticMethodID(type, "main", "([Ljava/lang/String;)V");
  Say("method: %s", main ? "found" : "null");
  SayPending(env, "pending");
  DescribeAndClear();
  SayVmText();
  SayFile("java.txt");
}

void RedirectStreams() {
  CreateWithClassPath();
  if (FILE* old = std::fopen(JoinPath(workDirectory, "out.txt").c_str(), "wb")) {
    std::fputs("old content\n", old);
    std::fclose(old);
  }
  SetSystemStream(env, OpenPrintStream(env, "out.txt"), "setOut");
  SetSystemStream(env, OpenPrintStream(env, "err.txt"), "setErr");
  CallMain(env, "vantrel/conformance/Printer", {});
  SayFile("out.txt");
  SayFile("err.txt");
}

void Properties() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  jclass system = env->FindClass("java/lang/System");
  jmethodID set = env->GetStaticMethodID(
      system, "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
  jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  if (set == nullptr || get == nullptr) Fail("setProperty/getProperty");
  jstring key = JavaString(env, "vantrel.conformance");
  Say("previous: %s", Text(env, env->CallStaticObjectMethod(system, set, key, JavaString(env, "valor ñ"))).c_str());
  Say("previous: %s", Text(env, env->CallStaticObjectMethod(system, set, key, JavaString(env, "segundo"))).c_str());
  Say("value: %s", Text(env, env->CallStaticObjectMethod(system, get, key)).c_str());
  Say("unset: %s", Text(env, env->CallStaticObjectMethod(system, get, JavaString(env, "vantrel.unset"))).c_str());
  CallMain(env, "vantrel/conformance/PropertyPrinter", {});
  SayFile("java.txt");
}

// A property given as an option, in the encoding of option strings (as a
// launcher passes its configured options), read back through JNI.
void OptionEncoding() {
  if (CreateVm({"-Djava.class.path=" + classPath, "-Dvantrel.option=" + Utf8ToOptionText("café Ñandú €")},
               Hooks::kLast) != JNI_OK)
    std::exit(2);
  jclass system = env->FindClass("java/lang/System");
  jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  if (get == nullptr) Fail("getProperty");
  jobject value = env->CallStaticObjectMethod(system, get, JavaString(env, "vantrel.option"));
  std::string shown;
  for (jchar unit : JavaUnits(env, value)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, unit < 0x80 ? "%c" : "<U+%04X>", unit);
    shown += hex;
  }
  Say("value: %s", shown.c_str());
}

void AccentedArguments() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  const jchar cafe[] = u"café";
  const jchar nandu[] = u"Ñandú €";
  CallMain(env, "vantrel/conformance/ArgsPrinter",
           {env->NewString(cafe, 4), env->NewString(nandu, 7), env->NewStringUTF("Zürich"),
            env->NewString(cafe, 0)});
  SayFile("java.txt");
}

void ExceptionFromMain() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  CallMain(env, "vantrel/conformance/Thrower", {});
  DescribeAndClear();
  SayPending(env, "pending after clear");
  SayVmText();
  SayFile("java.txt");
}

// A thread being killed: describing it prints nothing at all, not even the
// VM's prefix.
void ThreadDeathFromMain() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  CallMain(env, "vantrel/conformance/Killed", {});
  DescribeAndClear();
  SayPending(env, "pending after clear");
  SayVmText();
  SayFile("java.txt");
}

void SystemExit() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  CallMain(env, "vantrel/conformance/Exiter", {});
  Say("main returned");
}

// As a service stop asks the VM to exit: from another thread, attached.
void RequestSystemExit() {
  CreateWithClassPath();
  std::thread stopper([] {
    JNIEnv* e = AttachAs("Vantrel stopper thread");
    jclass system = e->FindClass("java/lang/System");
    jmethodID exitMethod = e->GetStaticMethodID(system, "exit", "(I)V");
    Say("exit found: %s", exitMethod ? "yes" : "no");
    e->CallStaticVoidMethod(system, exitMethod, static_cast<jint>(7));
    Say("exit returned");
    vm->DetachCurrentThread();
  });
  stopper.join();
  Say("joined");
}

void AttachedThreadName() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  std::thread other([] {
    JNIEnv* e = AttachAs("Vantrel stopper thread");
    CallMain(e, "vantrel/conformance/ThreadName", {});
    Say("detach: %d", static_cast<int>(vm->DetachCurrentThread()));
  });
  other.join();
  SayFile("java.txt");
}

void DestroyWaitsForThreads() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  CallMain(env, "vantrel/conformance/Lingerer", {});
  Say("detach: %d", static_cast<int>(vm->DetachCurrentThread()));
  Say("destroy: %d", static_cast<int>(vm->DestroyJavaVM()));
  // The thread prints its line as it ends, 1.5 s after main returned: a
  // destroy that waited for it returns after the line is in the file.
  std::string written;
  ReadWorkFile("java.txt", written);
  Say("thread done before destroy returned: %s", written.find("thread done") != std::string::npos ? "yes" : "no");
  SayVmText();
  SayFile("java.txt");
}

// A second call of main, on an attached thread, releases the first.
void WaitForStop() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  // The stopper's results are printed after both calls have returned, in a
  // fixed order.
  bool stopPending = true;
  jint detached = JNI_ERR;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    JNIEnv* e = AttachAs("Vantrel stopper thread");
    stopPending = CallMainQuietly(e, "vantrel/conformance/Waiter", {JavaString(e, "stop")});
    detached = vm->DetachCurrentThread();
  });
  bool startPending = CallMainQuietly(env, "vantrel/conformance/Waiter", {JavaString(env, "start")});
  stopper.join();
  Say("start call pending: %d", startPending ? 1 : 0);
  Say("stop call pending: %d", stopPending ? 1 : 0);
  Say("stopper detach: %d", static_cast<int>(detached));
  SayFile("java.txt");
}

// Separate files, then one file for both streams: one shared stream, so the
// two lines keep their order. Files are emptied when opened.
void LauncherStreams() {
  CreateWithClassPath();
  WriteWorkFile("out.txt", "old content\n");
  WriteWorkFile("both.txt", "old content\n");
  LauncherRedirect("out.txt", "err.txt");
  LauncherCallMain("vantrel/conformance/Printer", {}, {});
  LauncherRedirect("both.txt", "both.txt");
  LauncherCallMain("vantrel/conformance/Printer", {}, {});
  SayFile("out.txt");
  SayFile("err.txt");
  SayFile("both.txt");
}

// The launcher's streams write every print at once, a lone byte included:
// all of it is in the file when System.exit ends the process (Java's own
// System.out would keep that byte in its buffer and lose it).
void LauncherStreamsAtExit() {
  CreateWithClassPath();
  LauncherRedirect("last.txt", "last.txt");
  fileShownAtExit = "last.txt";
  LauncherCallMain("vantrel/conformance/LastBytes", {}, {});
}

void LauncherProperties() {
  CreateWithClassPath();
  LauncherRedirect("java.txt", "java.txt");
  struct Property {
    const char* key;
    const char* value;
  };
  const Property properties[] = {
      {"user.dir", "C:\\Tamo\\datos"},
      {"vantrel.exe.path", "C:\\Archivos de programa\\Tam\xF3\\tamo.exe"},
      {"vantrel.csidl.appdata", "C:\\Users\\A\xF1o \x80\\AppData\\Roaming"},
      {"vantrel.csidl.appdata", "C:\\Users\\Second"},
  };
  for (const Property& property : properties) {
    Say("set %s: %d", property.key, SetSystemProperty(env, property.key, property.value, kLauncherCalls) ? 1 : 0);
  }
  LauncherCallMain("vantrel/conformance/LauncherProperties", {}, {});
  SayFile("java.txt");
}

// The static options first, then the arguments, accented ones included.
void LauncherArguments() {
  CreateWithClassPath();
  LauncherRedirect("java.txt", "java.txt");
  LauncherCallMain("vantrel/conformance/ArgsPrinter", {"-static", "Tam\xF3"},
                   {"caf\xE9", "\xD1" "and\xFA \x80", "", "\x93quoted\x94 \x9F"});
  SayFile("java.txt");
}

// A missing class, a class without main, and main throwing: each shown with
// the captured output, the VM's trace having gone to System.err first.
void LauncherMainFailures() {
  CreateWithClassPath();
  LauncherRedirect("java.txt", "java.txt");
  LauncherCallMain("vantrel/conformance/Missing", {}, {});
  LauncherCallMain("vantrel/conformance/NoMain", {}, {});
  LauncherCallMain("vantrel/conformance/Thrower", {"a"}, {});
  SayPending(env, "pending");
  SayVmText();
  SayFile("java.txt");
}

// As a service stop: the VM exits through the exit hook with the code the
// launcher passes, inside the call.
void LauncherRequestExit() {
  CreateWithClassPath();
  LauncherRedirect("java.txt", "java.txt");
  std::thread stopper([] {
    bool requested = RequestJavaExit(vm, JNI_VERSION_1_2, kLauncherCalls);
    Say("request returned: %d", requested ? 1 : 0);
  });
  stopper.join();
  Say("joined");
}

// A security manager refuses the exit: the launcher shows why, detaches and
// the VM goes on.
void LauncherRequestExitRefused() {
  if (CreateVm({"-Djava.security.manager=allow", "-Djava.class.path=" + classPath}, Hooks::kLast) != JNI_OK)
    std::exit(2);
  LauncherRedirect("java.txt", "java.txt");
  LauncherCallMain("vantrel/conformance/ExitGuard", {}, {});
  std::thread stopper([] {
    bool requested = RequestJavaExit(vm, JNI_VERSION_1_2, kLauncherCalls);
    Say("request returned: %d", requested ? 1 : 0);
    // Detached again: attaching anew succeeds.
    JNIEnv* again = AttachAs("again");
    if (again != nullptr) Say("detach: %d", static_cast<int>(vm->DetachCurrentThread()));
  });
  stopper.join();
  LauncherCallMain("vantrel/conformance/Printer", {}, {});
  SayVmText();
  SayFile("java.txt");
}

// With -Djava.security.manager=disallow a security manager cannot be set
// (Java 17 allows it by default).
void SecurityManagerDisallowed() {
  if (CreateVm({"-Djava.security.manager=disallow", "-Djava.class.path=" + classPath}, Hooks::kLast) != JNI_OK)
    std::exit(2);
  RedirectBoth("java.txt");
  CallMain(env, "vantrel/conformance/ExitGuard", {});
  DescribeAndClear();
  SayFile("java.txt");
}

// The release file of the runtime's home (three folders above the library:
// HOME/lib/server/libjvm.so, HOME\\bin\\server\\jvm.dll) read by the launcher's
// parser, against the version the VM reports in java.version.
void ReleaseFileVersion() {
  std::string home = runtimePath;
  for (int up = 0; up < 3; ++up) home = home.substr(0, home.find_last_of("\\/"));
  std::string bytes;
  if (std::FILE* file = std::fopen(JoinPath(home, "release").c_str(), "rb")) {
    char data[kReleaseFileReadLimit];
    bytes.assign(data, std::fread(data, 1, sizeof data, file));
    std::fclose(file);
  }
  ReleaseVersion release = {};
  bool named = TryParseReleaseFile(bytes.data(), bytes.size(), &release);
  Say("release file names a version: %d", named ? 1 : 0);
  CreateWithClassPath();
  jclass system = env->FindClass("java/lang/System");
  jmethodID get = env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  if (get == nullptr) Fail("getProperty");
  std::string reported = Text(env, env->CallStaticObjectMethod(system, get, JavaString(env, "java.version")));
  JavaVersion version = {};
  Say("java.version is a version: %d", TryParseJavaVersion(reported.c_str(), &version) ? 1 : 0);
  if (!named) return;
  Say("release file and java.version agree: %d", reported == release.text ? 1 : 0);
  Say("Java 9 or later: %d", IsJava9OrLater(release.version) ? 1 : 0);
  // The search's range: jvm-max-version 17 takes this runtime, 11 and 1.8 do not.
  for (const char* max : {"17", "11", "1.8"}) {
    Say("above jvm-max-version %s: %d", max, IsAboveMaxVersion(release.version, max) ? 1 : 0);
  }
}

// A modular start as the launcher makes it: the module path (given as
// modulePathOption) and the root module as options in the launcher's order,
// streams redirected, then the launcher's call of main.
void LauncherModuleStart(const char* mainModule, const char* modulePathOption = "--module-path=") {
  std::string module(mainModule, std::strcspn(mainModule, "/"));
  if (CreateVmAsLauncher({modulePathOption + ModulePath(), "-Djdk.module.main=" + module}) != JNI_OK) {
    SayVmText();
    return;
  }
  LauncherRedirect("java.txt", "java.txt");
  const char* arguments[] = {"uno", "dos"};
  bool called = CallModuleMainMethod(env, mainModule, 0, nullptr, 2, const_cast<char**>(arguments), kLauncherCalls);
  Say("main: %d", called ? 1 : 0);
  SayVmText();
  SayFile("java.txt");
}

void LauncherModuleMain() { LauncherModuleStart("vantrel.modular"); }

void LauncherModuleMainClass() { LauncherModuleStart("vantrel.modular/vantrel.modular.Second"); }

// A root module that is not on the module path stops the VM's start.
void LauncherModuleMissing() { LauncherModuleStart("vantrel.absent"); }

// The module path as a -D property is ignored, with a warning: the root
// module is then not found.
void ModulePathProperty() { LauncherModuleStart("vantrel.modular", "-Djdk.module.path="); }

// A reflective access to a private field of java.lang from the class path,
// without and with the package opened to it.
void ReflectionClosed() {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  CallMain(env, "vantrel/conformance/OpensProbe", {});
  SayFile("java.txt");
}

void ReflectionOpened() {
  if (CreateVm({"--add-opens=java.base/java.lang=ALL-UNNAMED", "-Djava.class.path=" + classPath}, Hooks::kLast) !=
      JNI_OK)
    std::exit(2);
  RedirectBoth("java.txt");
  CallMain(env, "vantrel/conformance/OpensProbe", {});
  SayFile("java.txt");
}

struct Scenario {
  const char* name;
  void (*run)();
};

constexpr Scenario kScenarios[] = {
    {"unknown_option_before_hooks", UnknownOptionBeforeHooks},
    {"unknown_option_after_hooks", UnknownOptionAfterHooks},
    {"unknown_xx_option", UnknownXXOption},
    {"heap_too_large", HeapTooLarge},
    {"missing_class", MissingClass},
    {"missing_method", MissingMethod},
    {"redirect_streams", RedirectStreams},
    {"properties", Properties},
    {"option_encoding", OptionEncoding},
    {"accented_arguments", AccentedArguments},
    {"exception_from_main", ExceptionFromMain},
    {"thread_death_from_main", ThreadDeathFromMain},
    {"system_exit", SystemExit},
    {"request_system_exit", RequestSystemExit},
    {"attached_thread_name", AttachedThreadName},
    {"destroy_waits_for_threads", DestroyWaitsForThreads},
    {"wait_for_stop", WaitForStop},
    {"security_manager_disallowed", SecurityManagerDisallowed},
    {"launcher_refused_option", LauncherRefusedOption},
    {"launcher_heap_too_large", LauncherHeapTooLarge},
    {"launcher_streams", LauncherStreams},
    {"launcher_streams_at_exit", LauncherStreamsAtExit},
    {"launcher_properties", LauncherProperties},
    {"launcher_arguments", LauncherArguments},
    {"launcher_main_failures", LauncherMainFailures},
    {"launcher_request_exit", LauncherRequestExit},
    {"launcher_request_exit_refused", LauncherRequestExitRefused},
    {"release_file_version", ReleaseFileVersion},
    {"launcher_module_main", LauncherModuleMain},
    {"launcher_module_main_class", LauncherModuleMainClass},
    {"launcher_module_missing", LauncherModuleMissing},
    {"module_path_property", ModulePathProperty},
    {"reflection_closed", ReflectionClosed},
    {"reflection_opened", ReflectionOpened},
};

}  // namespace

// A launcher's run of `className` (slash form) with `args`.
void RunClass(const char* className, const std::vector<std::string>& args) {
  CreateWithClassPath();
  RedirectBoth("java.txt");
  std::vector<jstring> strings;
  for (const std::string& arg : args) strings.push_back(JavaString(env, arg));
  jclass type = env->FindClass(className);
  jmethodID main = type ? env->GetStaticMethodID(type, "main", "([Ljava/lang/String;)V") : nullptr;
  if (main != nullptr) env->CallStaticVoidMethod(type, main, StringArray(env, strings));
  SayPending(env, "pending");
  if (env->ExceptionCheck()) DescribeAndClear();
  Say("detach: %d", static_cast<int>(vm->DetachCurrentThread()));
  Say("destroy: %d", static_cast<int>(vm->DestroyJavaVM()));
  SayVmText();
  SayFile("java.txt");
}

int main(int argc, char** argv) {
  if (argc >= 6 && std::strcmp(argv[4], "run") == 0) {
    runtimePath = argv[1];
    classPath = argv[2];
    workDirectory = argv[3];
    RunClass(argv[5], std::vector<std::string>(argv + 6, argv + argc));
    Say("end");
    return 0;
  }
  if (argc != 5) {
    std::fprintf(stderr, "usage: conformance_child RUNTIME CLASS_PATH WORK_DIRECTORY SCENARIO\n");
    return 2;
  }
  runtimePath = argv[1];
  classPath = argv[2];
  workDirectory = argv[3];
  for (const Scenario& scenario : kScenarios) {
    if (std::strcmp(scenario.name, argv[4]) == 0) {
      scenario.run();
      Say("end");
      return 0;
    }
  }
  std::fprintf(stderr, "unknown scenario %s\n", argv[4]);
  return 2;
}
