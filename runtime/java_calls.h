#pragma once

#include <cstddef>

#include "runtime/jni_types.h"

// The launcher's calls into Java through JNI, free of any platform: what they
// need from the system comes in through JavaCallPlatform. After every JNI call
// a pending exception is described (its trace goes to the current
// System.err) and cleared; every failure is reported once, through the
// platform, before a routine not named Try... returns false or null.

// Formats are printf formats with at most one "%s"; argument is what fills
// it, or null for a format without one.
using JavaReportFunction = void (*)(const char* format, const char* argument);

struct JavaCallPlatform {
  // The text in the system's ANSI code page as UTF-16: a new buffer (released
  // with free) of *length units, the terminator not counted; null when the
  // text cannot be converted.
  jchar* (*ansiToUtf16)(const char* text, jsize* length);
  // A failure report; silent or not as the platform decides.
  JavaReportFunction showError;
  // A failure of the main class, shown with what the VM and the application
  // printed so far as its details.
  JavaReportFunction showErrorWithCapturedOutput;
  // The main class cannot be found: the same, with what the platform can
  // tell of where the VM looked.
  JavaReportFunction showMainClassNotFound;
  // The configured message texts.
  const char* msgCannotAttachThread;
  const char* msgClassNotFound;
  const char* msgMethodNotFound;
  const char* msgObjectCreationFailed;
  const char* msgStringArgumentFailed;
  const char* msgInvokeFailed;
};

// The UTF-16 text in Java's "modified UTF-8", the form FindClass takes a
// class name in: every unit on its own in one to three bytes (a character
// beyond U+FFFF as its two surrogates), NUL as two bytes. Writes it to `out`
// (3 * length + 1 bytes), terminated.
void ModifiedUtf8(const jchar* units, std::size_t length, char* out);

// True when an exception was pending; it has then been described and cleared.
bool CheckJavaException(JNIEnv* env);

// The ANSI text as a Java string; null when it cannot be made.
[[nodiscard]] jstring TryNewJavaString(JNIEnv* env, const char* text, const JavaCallPlatform& platform);

// A PrintStream without automatic flushing on a new FileOutputStream that
// empties the file at path (or connects to the pipe of that name); null
// on failure. Unbuffered on purpose: every print, println and format
// piece is one write, as with Java's own System.out (a PrintStream flushing
// after every write), so it costs no more system calls. Only a single-byte
// write(int) costs one write each where Java's own System.out buffers it;
// that buffer is not flushed by System.exit, so a byte written last would
// be lost, which this stream never does.
[[nodiscard]] jobject OpenPrintStream(JNIEnv* env, const char* path, const JavaCallPlatform& platform);

// System.setOut or System.setErr (setter) with the stream.
[[nodiscard]] bool SetSystemStream(JNIEnv* env, jclass system, jobject stream, const char* setter,
                                   const JavaCallPlatform& platform);

// Points System.out at outPath and System.err at errPath; a null setter
// ("setOut", "setErr") leaves that stream alone. The same path for both gives
// them one shared stream, so their lines interleave in one file.
[[nodiscard]] bool RedirectStandardStreams(JNIEnv* env, const char* outPath, const char* outSetter,
                                           const char* errPath, const char* errSetter,
                                           const JavaCallPlatform& platform);

// System.setProperty with two ANSI texts; the previous value is dropped.
[[nodiscard]] bool SetSystemProperty(JNIEnv* env, const char* key, const char* value,
                                     const JavaCallPlatform& platform);

// Calls main of mainClass (slash form) with the staticCount texts of statics
// followed by the count texts of arguments. The class, its main and the call
// itself are reported with the captured output; true when main returned
// without an exception.
[[nodiscard]] bool CallMainMethod(JNIEnv* env, const char* mainClass, int staticCount, char** statics, int count,
                                  char** arguments, const JavaCallPlatform& platform);

// The same for mainModule, "module/main.Class" (dotted) or "module": then
// the main class that module declares (ModuleLayer.boot().findModule(module),
// its descriptor's mainClass()). A module missing from the VM's boot layer
// (or a VM without modules), or declaring no main class, is reported as a
// class not found naming the module.
[[nodiscard]] bool CallModuleMainMethod(JNIEnv* env, const char* mainModule, int staticCount, char** statics,
                                        int count, char** arguments, const JavaCallPlatform& platform);

// Attaches the calling thread to vm under the thread name with the JNI
// version; false after a report.
[[nodiscard]] bool AttachJavaThread(JavaVM* vm, jint version, const char* name, JNIEnv** env,
                                    const JavaCallPlatform& platform);

// The name of the thread that stops the VM (RequestJavaExit, a service's
// stop).
inline constexpr char kStopperThreadName[] = "Vantrel stopper thread";

// Calls the static method(String[]) that method names (dotted: the class,
// then the method's name; ANSI) with the texts after the first of count
// terminated UTF-16 texts laid end to end, after setting the system property
// vantrel.forward.directory to the first. The class, the method and the call
// are reported through the platform; true when the method returned without
// an exception.
[[nodiscard]] bool CallForwardedMethod(JNIEnv* env, const char* method, const jchar* texts, jsize count,
                                       const JavaCallPlatform& platform);

// System.exit(0) from the calling thread, attached for the call and detached
// on every path that returns. When the exit goes ahead the VM ends the process
// inside (through its "exit" hook); false when the VM was not asked or
// refused, true when the call returned without an exception.
[[nodiscard]] bool RequestJavaExit(JavaVM* vm, jint version, const JavaCallPlatform& platform);
