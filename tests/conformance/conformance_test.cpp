// JNI scenarios run against a Java runtime and compared with what the real
// runtime does. On Linux they run against Debian's OpenJDK, which fixes the
// expectations below; on Windows, under Wine, against the test runtime
// (tests/support/jvm), which must give the same results, and against the real
// runtime of VANTREL_REAL_JAVA_VM, whose own results are listed where they
// differ (kRealVmResults). README.md tables them all.

#include <gtest/gtest.h>

#include <string>

#include "tests/conformance/runner_platform.h"

namespace {

// The code source URL in Java 17's warning about System.setSecurityManager
// names where the class lies on this machine.
constexpr char kSecurityManagerCaller[] = "WARNING: System::setSecurityManager has been called by ";

// Line ends as on Linux, and without the stack frames ("\tat ...",
// "\t... n more"), which name the runtime's own classes.
std::string Normalized(const std::string& text) {
  std::string result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string line = text.substr(start, stop - start);
    start = stop + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("| \tat ", 0) == 0 || line.rfind("| \t... ", 0) == 0) continue;
    std::size_t source = line.find(" (file:/");
    if (line.rfind(kSecurityManagerCaller, 0) == 0 && source != std::string::npos && line.back() == ')')
      line = line.substr(0, source) + " (file:/...)";
    result += line + "\n";
  }
  return result;
}

struct Expected {
  const char* scenario;
  const char* out;  // normalised standard output of the scenario child
  const char* err;  // what the VM printed to standard error
  long long exitCode;
};

#ifdef VANTREL_CONFORMANCE_REAL_VM
constexpr bool kRealVm = true;
#else
constexpr bool kRealVm = false;
#endif

void PrintTo(const Expected& expected, std::ostream* os) { *os << expected.scenario; }

const Expected kScenarios[] = {
    // An unknown option is refused; the hooks catch only what the VM says
    // after they were given, so with the hooks last it goes to stderr.
    {"unknown_option_before_hooks",
     "create: -1\n"
     "vfprintf: \n"
     "end\n",
     "Unrecognized option: -Xbogus\n", 0},
    {"unknown_option_after_hooks",
     "create: -1\n"
     "vfprintf: Unrecognized option: -Xbogus\\n\n"
     "end\n",
     "", 0},
    {"unknown_xx_option",
     "create: -6\n"
     "vfprintf: Unrecognized VM option 'VantrelBogus'\\n\n"
     "end\n",
     "", 0},
    // The VM aborts inside JNI_CreateJavaVM: its messages, then the abort
    // hook, which ends the child with 70; creation never returns.
    {"heap_too_large",
     "abort hook\n"
     "vfprintf: Error occurred during initialization of VM\\n"
     "Initial heap size set to a larger value than the maximum heap size\\n\n",
     "", 70},
    // The launcher's order of options: the "vfprintf" hook first, so that the
    // complaint about a configured option goes through it; "abort" and
    // "exit" after the options, still in force when the VM gives up.
    {"launcher_refused_option",
     "option vfprintf (hook)\n"
     "option -Dok=1\n"
     "option -Xbogus\n"
     "option abort (hook)\n"
     "option exit (hook)\n"
     "create: -1\n"
     "vfprintf: Unrecognized option: -Xbogus\\n\n"
     "end\n",
     "", 0},
    {"launcher_heap_too_large",
     "option vfprintf (hook)\n"
     "option -Xms64m\n"
     "option -Xmx32m\n"
     "option abort (hook)\n"
     "option exit (hook)\n"
     "abort hook\n"
     "vfprintf: Error occurred during initialization of VM\\n"
     "Initial heap size set to a larger value than the maximum heap size\\n\n",
     "", 70},
    // ExceptionDescribe: the VM's prefix through the hook, the trace to the
    // current System.err; describing clears the exception.
    {"missing_class",
     "create: 0\n"
     "class: null\n"
     "pending: 1\n"
     "pending after describe: 0\n"
     "vfprintf: Exception in thread \"main\" \n"
     "file java.txt:\n"
     "| java.lang.NoClassDefFoundError: vantrel/conformance/Missing\n"
     "| Caused by: java.lang.ClassNotFoundException: vantrel.conformance.Missing\n"
     "end\n",
     "", 0},
    {"missing_method",
     "create: 0\n"
     "class: found\n"
     "method: null\n"
     "pending: 1\n"
     "pending after describe: 0\n"
     "vfprintf: Exception in thread \"main\" \n"
     "file java.txt:\n"
     "| java.lang.NoSuchMethodError: static Lvantrel/conformance/NoMain;.main([Ljava/lang/String;)V\n"
     "end\n",
     "", 0},
    // FileOutputStream(name, false) empties the file it opens.
    {"redirect_streams",
     "create: 0\n"
     "pending: 0\n"
     "file out.txt:\n"
     "| to out\n"
     "file err.txt:\n"
     "| to err\n"
     "end\n",
     "", 0},
    {"properties",
     "create: 0\n"
     "previous: null\n"
     "previous: valor ñ\n"
     "value: segundo\n"
     "unset: null\n"
     "pending: 0\n"
     "file java.txt:\n"
     "| vantrel.conformance=segundo\n"
     "end\n",
     "", 0},
    // Option strings are read in the ANSI code page on Windows and in the
    // locale's charset on Linux.
    {"option_encoding",
     "create: 0\n"
     "value: caf<U+00E9> <U+00D1>and<U+00FA> <U+20AC>\n"
     "end\n",
     "", 0},
    {"accented_arguments",
     "create: 0\n"
     "pending: 0\n"
     "file java.txt:\n"
     "| arg[0]=café\n"
     "| arg[1]=Ñandú €\n"
     "| arg[2]=Zürich\n"
     "| arg[3]=\n"
     "end\n",
     "", 0},
    {"exception_from_main",
     "create: 0\n"
     "pending: 1\n"
     "pending after describe: 0\n"
     "pending after clear: 0\n"
     "vfprintf: Exception in thread \"main\" \n"
     "file java.txt:\n"
     "| java.lang.IllegalStateException: boom\n"
     "end\n",
     "", 0},
    {"thread_death_from_main",
     "create: 0\n"
     "pending: 1\n"
     "pending after describe: 0\n"
     "pending after clear: 0\n"
     "vfprintf: \n"
     "file java.txt:\n"
     "| before\n"
     "end\n",
     "", 0},
    // System.exit reaches the exit hook, whose exit ends the process; main
    // never returns.
    {"system_exit",
     "create: 0\n"
     "exit hook 3\n"
     "vfprintf: \n",
     "", 3},
    {"request_system_exit",
     "create: 0\n"
     "attach: 0\n"
     "exit found: yes\n"
     "exit hook 7\n"
     "vfprintf: \n",
     "", 7},
    {"attached_thread_name",
     "create: 0\n"
     "attach: 0\n"
     "pending: 0\n"
     "detach: 0\n"
     "file java.txt:\n"
     "| thread=Vantrel stopper thread\n"
     "end\n",
     "", 0},
    // DestroyJavaVM returns only after the non-daemon thread that main
    // started has ended; the exit hook is not called.
    {"destroy_waits_for_threads",
     "create: 0\n"
     "pending: 0\n"
     "detach: 0\n"
     "destroy: 0\n"
     "thread done before destroy returned: yes\n"
     "vfprintf: \n"
     "file java.txt:\n"
     "| main returned\n"
     "| thread done\n"
     "end\n",
     "", 0},
    {"wait_for_stop",
     "create: 0\n"
     "attach: 0\n"
     "start call pending: 0\n"
     "stop call pending: 0\n"
     "stopper detach: 0\n"
     "file java.txt:\n"
     "| woken\n"
     "end\n",
     "", 0},
    // Java 17 lets a security manager be set unless told not to.
    {"security_manager_disallowed",
     "create: 0\n"
     "pending: 1\n"
     "pending after describe: 0\n"
     "file java.txt:\n"
     "| java.lang.UnsupportedOperationException: The Security Manager is deprecated and will be "
     "removed in a future release\n"
     "end\n",
     "", 0},

    // The launcher's own Java calls (runtime/java_calls.h); "shown" lines are
    // the messages it would show.
    // Files are emptied when opened; one name for both streams gives one
    // shared stream, whose lines keep their order.
    {"launcher_streams",
     "create: 0\n"
     "redirect: 1\n"
     "main: 1\n"
     "redirect: 1\n"
     "main: 1\n"
     "file out.txt:\n"
     "| to out\n"
     "file err.txt:\n"
     "| to err\n"
     "file both.txt:\n"
     "| to out\n"
     "| to err\n"
     "end\n",
     "", 0},
    {"launcher_streams_at_exit",
     "create: 0\n"
     "redirect: 1\n"
     "exit hook 5\n"
     "vfprintf: \n"
     "file last.txt:\n"
     "| printed c\n",
     "", 5},
    // Values converted from Windows-1252; a second setting replaces the first.
    {"launcher_properties",
     "create: 0\n"
     "redirect: 1\n"
     "set user.dir: 1\n"
     "set vantrel.exe.path: 1\n"
     "set vantrel.csidl.appdata: 1\n"
     "set vantrel.csidl.appdata: 1\n"
     "main: 1\n"
     "file java.txt:\n"
     "| user.dir=C:\\Tamo\\datos\n"
     "| vantrel.exe.path=C:\\Archivos de programa\\Tamó\\tamo.exe\n"
     "| vantrel.csidl.appdata=C:\\Users\\Second\n"
     "| vantrel.csidl.personal=null\n"
     "end\n",
     "", 0},
    // Static options first; Windows-1252 text, the bytes 0x80-0x9F included.
    {"launcher_arguments",
     "create: 0\n"
     "redirect: 1\n"
     "main: 1\n"
     "file java.txt:\n"
     "| arg[0]=-static\n"
     "| arg[1]=Tamó\n"
     "| arg[2]=café\n"
     "| arg[3]=Ñandú €\n"
     "| arg[4]=\n"
     "| arg[5]=“quoted” Ÿ\n"
     "end\n",
     "", 0},
    // Each failure of main is described (the VM's prefix through the hook,
    // the trace to System.err), cleared, and shown with the captured output.
    {"launcher_main_failures",
     "create: 0\n"
     "redirect: 1\n"
     "shown with output: No se encuentra la clase: vantrel/conformance/Missing\n"
     "main: 0\n"
     "shown with output: No se encuentra el método: main(java/lang/String[])\n"
     "main: 0\n"
     "shown with output: Error invocando método: main(java/lang/String[])\n"
     "main: 0\n"
     "pending: 0\n"
     "vfprintf: Exception in thread \"main\" Exception in thread \"main\" "
     "Exception in thread \"main\" \n"
     "file java.txt:\n"
     "| java.lang.NoClassDefFoundError: vantrel/conformance/Missing\n"
     "| Caused by: java.lang.ClassNotFoundException: vantrel.conformance.Missing\n"
     "| java.lang.NoSuchMethodError: static Lvantrel/conformance/NoMain;.main([Ljava/lang/String;)V\n"
     "| java.lang.IllegalStateException: boom\n"
     "end\n",
     "", 0},
    // System.exit(0) from the stopper thread: the exit hook ends the process
    // inside the call, which never returns.
    {"launcher_request_exit",
     "create: 0\n"
     "redirect: 1\n"
     "exit hook 0\n"
     "vfprintf: \n",
     "", 0},
    // A security manager refuses the exit: shown, the thread detached, the VM
    // goes on. Java 17 warns on standard error when the manager is set.
    {"launcher_request_exit_refused",
     "create: 0\n"
     "redirect: 1\n"
     "main: 1\n"
     "shown: Error invocando método: exit(int)\n"
     "request returned: 0\n"
     "attach: 0\n"
     "detach: 0\n"
     "main: 1\n"
     "vfprintf: Exception in thread \"Vantrel stopper thread\" \n"
     "file java.txt:\n"
     "| java.lang.SecurityException: exit refused\n"
     "| to out\n"
     "| to err\n"
     "end\n",
     "WARNING: A terminally deprecated method in java.lang.System has been called\n"
     "WARNING: System::setSecurityManager has been called by vantrel.conformance.ExitGuard (file:/...)\n"
     "WARNING: Please consider reporting this to the maintainers of vantrel.conformance.ExitGuard\n"
     "WARNING: System::setSecurityManager will be removed in a future release\n",
     0},
    // The runtime's release file, read by the launcher's parser, names the
    // version the VM reports.
    {"release_file_version",
     "release file names a version: 1\n"
     "create: 0\n"
     "java.version is a version: 1\n"
     "release file and java.version agree: 1\n"
     "Java 9 or later: 1\n"
     "above jvm-max-version 17: 0\n"
     "above jvm-max-version 11: 1\n"
     "above jvm-max-version 1.8: 1\n"
     "end\n",
     "", 0},
    // The launcher's modular start: the module path and the root module as
    // options, main as the module declares it (jar --main-class) or named.
    {"launcher_module_main",
     "option vfprintf (hook)\n"
     "option --module-path=MODULES\n"
     "option -Djdk.module.main=vantrel.modular\n"
     "option abort (hook)\n"
     "option exit (hook)\n"
     "create: 0\n"
     "redirect: 1\n"
     "main: 1\n"
     "vfprintf: \n"
     "file java.txt:\n"
     "| Hello in module vantrel.modular\n"
     "| arg[0]=uno\n"
     "| arg[1]=dos\n"
     "end\n",
     "", 0},
    {"launcher_module_main_class",
     "option vfprintf (hook)\n"
     "option --module-path=MODULES\n"
     "option -Djdk.module.main=vantrel.modular\n"
     "option abort (hook)\n"
     "option exit (hook)\n"
     "create: 0\n"
     "redirect: 1\n"
     "main: 1\n"
     "vfprintf: \n"
     "file java.txt:\n"
     "| Second in module vantrel.modular\n"
     "| arg[0]=uno\n"
     "| arg[1]=dos\n"
     "end\n",
     "", 0},
    // A root module missing from the module path: the VM prints why on its
    // standard output, past the "vfprintf" hook, and aborts.
    {"launcher_module_missing",
     "option vfprintf (hook)\n"
     "option --module-path=MODULES\n"
     "option -Djdk.module.main=vantrel.absent\n"
     "option abort (hook)\n"
     "option exit (hook)\n"
     "Error occurred during initialization of boot layer\n"
     "java.lang.module.FindException: Module vantrel.absent not found\n"
     "abort hook\n"
     "vfprintf: \n",
     "", 70},
    // -Djdk.module.path is ignored (the warning's first words through the
    // hook, the rest on standard error): only --module-path sets it.
    {"module_path_property",
     "option vfprintf (hook)\n"
     "option -Djdk.module.path=MODULES\n"
     "option -Djdk.module.main=vantrel.modular\n"
     "option abort (hook)\n"
     "option exit (hook)\n"
     "Error occurred during initialization of boot layer\n"
     "java.lang.module.FindException: Module vantrel.modular not found\n"
     "abort hook\n"
     "vfprintf: OpenJDK 64-Bit Server VM warning: \n",
     "Ignoring system property options whose names match the '-Djdk.module.*'. names that are reserved for "
     "internal use.\n",
     70},
    // A private field of java.lang from the class path: refused, unless
    // --add-opens opens the package to the unnamed module.
    {"reflection_closed",
     "create: 0\n"
     "pending: 0\n"
     "file java.txt:\n"
     "| setAccessible a private field of java.lang.String: java.lang.reflect.InaccessibleObjectException\n"
     "end\n",
     "", 0},
    {"reflection_opened",
     "create: 0\n"
     "pending: 0\n"
     "file java.txt:\n"
     "| setAccessible a private field of java.lang.String: ok\n"
     "end\n",
     "", 0},
};

// What the real runtime under Wine (tests/support/harness/real_java_vm.h) gives where
// it differs from OpenJDK. The reasons, one per kind:
// - hooks: its "vfprintf" and "abort" hooks are accepted and never called,
//   so the "vfprintf:" lines stay empty and nothing aborts.
// - options: unrecognised options are ignored, heap sizes too: the VM starts.
// - describe: ExceptionDescribe prints the exception in its own form
//   ("pkg/Name: message", frames as "  at pkg/Class.method (line N)") to the
//   C runtime's standard error, not to System.err, and leaves it pending.
// - utf-8: its streams write UTF-8 whatever the ANSI code page, so text
//   beyond ASCII reads back in Windows-1252 as two or three characters a
//   letter (the lines below are what a reader of the file in that code page
//   sees; U+009D is the byte 0x9D, which Windows-1252 leaves unassigned).
//   It reads option strings as UTF-8 too: Windows-1252 bytes beyond ASCII
//   come out as other characters, or are lost.
// - thread names: AttachCurrentThread ignores the name it is given.
// - security: a security manager is set and never asked; the property
//   java.security.manager is ignored.
const Expected kRealVmResults[] = {
    // hooks, options
    {"unknown_option_before_hooks",
     "create: 0\n"
     "vfprintf: \n"
     "end\n",
     "", 0},
    {"unknown_option_after_hooks",
     "create: 0\n"
     "vfprintf: \n"
     "end\n",
     "", 0},
    {"unknown_xx_option",
     "create: 0\n"
     "vfprintf: \n"
     "end\n",
     "", 0},
    {"heap_too_large",
     "create: 0\n"
     "create returned\n"
     "end\n",
     "", 0},
    {"launcher_refused_option",
     "option vfprintf (hook)\n"
     "option -Dok=1\n"
     "option -Xbogus\n"
     "option abort (hook)\n"
     "option exit (hook)\n"
     "create: 0\n"
     "vfprintf: \n"
     "end\n",
     "", 0},
    {"launcher_heap_too_large",
     "option vfprintf (hook)\n"
     "option -Xms64m\n"
     "option -Xmx32m\n"
     "option abort (hook)\n"
     "option exit (hook)\n"
     "create: 0\n"
     "create returned\n"
     "end\n",
     "", 0},
    // describe, hooks; no cause is printed
    {"missing_class",
     "create: 0\n"
     "class: null\n"
     "pending: 1\n"
     "pending after describe: 1\n"
     "vfprintf: \n"
     "file java.txt:\n"
     "end\n",
     "java/lang/NoClassDefFoundError: vantrel/conformance/Missing\n", 0},
    {"missing_method",
     "create: 0\n"
     "class: found\n"
     "method: null\n"
     "pending: 1\n"
     "pending after describe: 1\n"
     "vfprintf: \n"
     "file java.txt:\n"
     "end\n",
     "java/lang/NoSuchMethodError: main ([Ljava/lang/String;)V not found in vantrel/conformance/NoMain\n", 0},
    {"exception_from_main",
     "create: 0\n"
     "pending: 1\n"
     "pending after describe: 1\n"
     "pending after clear: 0\n"
     "vfprintf: \n"
     "file java.txt:\n"
     "end\n",
     "java/lang/IllegalStateException: boom\n"
     "  at vantrel/conformance/Thrower.main (line 5)\n", 0},
    // describe: a ThreadDeath is printed like any other exception.
    {"thread_death_from_main",
     "create: 0\n"
     "pending: 1\n"
     "pending after describe: 1\n"
     "pending after clear: 0\n"
     "vfprintf: \n"
     "file java.txt:\n"
     "| before\n"
     "end\n",
     "java/lang/ThreadDeath\n"
     "  at vantrel/conformance/Killed.main (line 7)\n", 0},
    // utf-8: "é Ñ" read as one three-byte sequence, "ú €" lost.
    {"option_encoding",
     "create: 0\n"
     "value: caf<U+9811>and \n"
     "end\n",
     "", 0},
    {"accented_arguments",
     "create: 0\n"
     "pending: 0\n"
     "file java.txt:\n"
     "| arg[0]=cafÃ©\n"
     "| arg[1]=Ã‘andÃº â‚¬\n"
     "| arg[2]=ZÃ¼rich\n"
     "| arg[3]=\n"
     "end\n",
     "", 0},
    {"launcher_properties",
     "create: 0\n"
     "redirect: 1\n"
     "set user.dir: 1\n"
     "set vantrel.exe.path: 1\n"
     "set vantrel.csidl.appdata: 1\n"
     "set vantrel.csidl.appdata: 1\n"
     "main: 1\n"
     "file java.txt:\n"
     "| user.dir=C:\\Tamo\\datos\n"
     "| vantrel.exe.path=C:\\Archivos de programa\\TamÃ³\\tamo.exe\n"
     "| vantrel.csidl.appdata=C:\\Users\\Second\n"
     "| vantrel.csidl.personal=null\n"
     "end\n",
     "", 0},
    {"launcher_arguments",
     "create: 0\n"
     "redirect: 1\n"
     "main: 1\n"
     "file java.txt:\n"
     "| arg[0]=-static\n"
     "| arg[1]=TamÃ³\n"
     "| arg[2]=cafÃ©\n"
     "| arg[3]=Ã‘andÃº â‚¬\n"
     "| arg[4]=\n"
     "| arg[5]=â€œquotedâ€\u009D Å¸\n"
     "end\n",
     "", 0},
    // thread names
    {"attached_thread_name",
     "create: 0\n"
     "attach: 0\n"
     "pending: 0\n"
     "detach: 0\n"
     "file java.txt:\n"
     "| thread=null\n"
     "end\n",
     "", 0},
    // security: setting the manager succeeds; describing with no exception
    // pending prints a NullPointerException.
    {"security_manager_disallowed",
     "create: 0\n"
     "pending: 0\n"
     "pending after describe: 0\n"
     "file java.txt:\n"
     "end\n",
     "java/lang/NullPointerException\n", 0},
    // describe, hooks: the launcher's messages are the same, the traces go
    // to the C runtime's standard error, none to the captured System.err.
    {"launcher_main_failures",
     "create: 0\n"
     "redirect: 1\n"
     "shown with output: No se encuentra la clase: vantrel/conformance/Missing\n"
     "main: 0\n"
     "shown with output: No se encuentra el método: main(java/lang/String[])\n"
     "main: 0\n"
     "shown with output: Error invocando método: main(java/lang/String[])\n"
     "main: 0\n"
     "pending: 0\n"
     "vfprintf: \n"
     "file java.txt:\n"
     "end\n",
     "java/lang/NoClassDefFoundError: vantrel/conformance/Missing\n"
     "java/lang/NoSuchMethodError: main ([Ljava/lang/String;)V not found in vantrel/conformance/NoMain\n"
     "java/lang/IllegalStateException: boom\n"
     "  at vantrel/conformance/Thrower.main (line 5)\n", 0},
    // modules: before Java 9 nothing is closed to reflection, and
    // --add-opens is an option it ignores.
    {"reflection_closed",
     "create: 0\n"
     "pending: 0\n"
     "file java.txt:\n"
     "| setAccessible a private field of java.lang.String: ok\n"
     "end\n",
     "", 0},
    // security: the manager does not refuse the exit, which ends the process
    // through the exit hook.
    {"launcher_request_exit_refused",
     "create: 0\n"
     "redirect: 1\n"
     "main: 1\n"
     "exit hook 0\n"
     "vfprintf: \n",
     "", 0},
    // R: no release file in its home, and no java.version property (null).
    {"release_file_version",
     "release file names a version: 0\n"
     "create: 0\n"
     "java.version is a version: 0\n"
     "end\n",
     "", 0},
};

// Scenarios the real runtime cannot run, and why.
struct Skipped {
  const char* scenario;
  const char* reason;
};

constexpr char kNoModules[] = "the real runtime is Java 7-level: it has no modules (no boot layer, no --module-path)";

const Skipped kRealVmSkipped[] = {
    {"launcher_module_main", kNoModules},
    {"launcher_module_main_class", kNoModules},
    {"launcher_module_missing", kNoModules},
    {"module_path_property", kNoModules},
};

// The results this program's runtime must give for `expected`'s scenario.
const Expected& ResultsOfThisRuntime(const Expected& expected) {
  if (kRealVm) {
    for (const Expected& real : kRealVmResults) {
      if (std::string(real.scenario) == expected.scenario) return real;
    }
  }
  return expected;
}

class Conformance : public testing::TestWithParam<Expected> {};

TEST_P(Conformance, RuntimeBehavesAsTheRealOne) {
  if (kRealVm) {
    for (const Skipped& skipped : kRealVmSkipped) {
      if (std::string(skipped.scenario) == GetParam().scenario) GTEST_SKIP() << skipped.reason;
    }
  }
  const Expected& expected = ResultsOfThisRuntime(GetParam());
  ChildResult result = RunScenario(expected.scenario);
  EXPECT_EQ(Normalized(result.out), expected.out);
  EXPECT_EQ(Normalized(result.err), expected.err);
  EXPECT_EQ(result.exitCode, expected.exitCode);
}

std::string ScenarioName(const testing::TestParamInfo<Expected>& info) { return info.param.scenario; }

// Named apart from the test runtime's cases, which a Windows tree also runs.
#ifdef VANTREL_CONFORMANCE_REAL_VM
INSTANTIATE_TEST_SUITE_P(RealVmScenarios, Conformance, testing::ValuesIn(kScenarios), ScenarioName);
#else
INSTANTIATE_TEST_SUITE_P(Scenarios, Conformance, testing::ValuesIn(kScenarios), ScenarioName);
#endif

}  // namespace
