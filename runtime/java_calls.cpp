/*
 * Wraps the launcher's JNI calls: finding classes and methods, making Java strings, objects and
 * String arrays, redirecting System.out and System.err, setting system properties, and calling a
 * main class, a module's declared main class, a forwarded method or System.exit. Each wrapper runs
 * CheckJavaException right after its JNI step and reports through the JavaCallPlatform callbacks
 * with its message texts, so callers only test for false or null. Caller text is turned from ANSI
 * into UTF-16 through ansiToUtf16 before it reaches the VM. The routines keep no state beyond
 * constants, and each JNIEnv must belong to the calling thread; AttachJavaThread provides one for
 * other threads.
 */
#include "runtime/java_calls.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Texts for messages only; the signatures actually looked up are written at their
// GetStaticMethodID calls.
constexpr char kMainMethodName[] = "main(java/lang/String[])";
constexpr char kExitMethodName[] = "exit(int)";
constexpr char kStringClass[] = "java/lang/String";
constexpr char kSystemClass[] = "java/lang/System";

// TryNewJavaString, reporting a failure.
jstring MakeJavaString(JNIEnv* env, const char* text, const JavaCallPlatform& platform) {
  jstring string = TryNewJavaString(env, text, platform);
  // A pending exception and a null result both count as failure, and either gives the one report
  // naming java/lang/String.
  if (CheckJavaException(env) || string == nullptr) {
    platform.showError(platform.msgObjectCreationFailed, kStringClass);
    return nullptr;
  }
  return string;
}

// FindClass with a class name in the ANSI code page, which the VM would read
// as modified UTF-8 (an accented letter in Windows-1252 or a character
// beyond U+FFFF in UTF-8 names no class then).
[[nodiscard]] jclass TryFindClassNamed(JNIEnv* env, const char* name, const JavaCallPlatform& platform) {
  jsize length = 0;
  // If the conversion fails, the ANSI bytes go to FindClass as they are, which still reads right
  // for a pure ASCII name.
  jchar* units = platform.ansiToUtf16(name, &length);
  if (units == nullptr) return env->FindClass(name);
  // Kept free of the launcher's other code (the JNI conformance child builds
  // this file alone): plain malloc, and no class found without memory.
  auto* javaName = static_cast<char*>(std::malloc(3 * static_cast<std::size_t>(length) + 1));
  jclass type = nullptr;
  if (javaName != nullptr) {
    ModifiedUtf8(units, static_cast<std::size_t>(length), javaName);
    type = env->FindClass(javaName);
  }
  // Runs on both paths, since free of null does nothing; units is released with free as the
  // ansiToUtf16 contract requires.
  std::free(javaName);
  std::free(units);
  return type;
}

// Like TryFindClassNamed, but a failure is reported as a class not found, naming the ANSI name as
// given.
jclass FindJavaClass(JNIEnv* env, const char* name, const JavaCallPlatform& platform) {
  jclass type = TryFindClassNamed(env, name, platform);
  if (CheckJavaException(env) || type == nullptr) {
    platform.showError(platform.msgClassNotFound, name);
    return nullptr;
  }
  return type;
}

// A method or constructor; reportedName is what the message names.
jmethodID FindJavaMethod(JNIEnv* env, jclass type, bool isStatic, const char* name, const char* signature,
                         const char* reportedName, const JavaCallPlatform& platform) {
  // Static methods go through GetStaticMethodID; instance methods and constructors (name "<init>")
  // go through GetMethodID.
  jmethodID method = isStatic ? env->GetStaticMethodID(type, name, signature) : env->GetMethodID(type, name, signature);
  if (CheckJavaException(env) || method == nullptr) {
    platform.showError(platform.msgMethodNotFound, reportedName);
    return nullptr;
  }
  return method;
}

// A constructor call with one object argument, and with a false boolean after
// it when withFlag is set.
jobject NewJavaObject(JNIEnv* env, jclass type, jmethodID constructor, jobject argument, bool withFlag,
                      const char* reportedName, const JavaCallPlatform& platform) {
  // The flag is passed as an explicit jboolean to match a (..., boolean) constructor such as
  // FileOutputStream(String, boolean), where false opens the file for writing from its start
  // instead of appending.
  jobject object = withFlag ? env->NewObject(type, constructor, argument, static_cast<jboolean>(JNI_FALSE))
                            : env->NewObject(type, constructor, argument);
  if (CheckJavaException(env) || object == nullptr) {
    platform.showError(platform.msgObjectCreationFailed, reportedName);
    return nullptr;
  }
  return object;
}

// The String[] of main: the static texts, then the arguments.
jobjectArray MakeArgumentArray(JNIEnv* env, int staticCount, char** statics, int count, char** arguments,
                               const JavaCallPlatform& platform) {
  // This lookup reports nothing of its own; its failure and a failed array creation both end in
  // the one report naming java/lang/String[].
  jclass stringType = env->FindClass(kStringClass);
  jobjectArray array = nullptr;
  if (!CheckJavaException(env) && stringType != nullptr) {
    array = env->NewObjectArray(staticCount + count, stringType, nullptr);
  }
  if (CheckJavaException(env) || array == nullptr) {
    platform.showError(platform.msgObjectCreationFailed, "java/lang/String[]");
    return nullptr;
  }
  for (int i = 0; i < staticCount + count; ++i) {
    // With staticCount 2 and count 3 the array holds 5: statics[0] and statics[1] at 0 and 1,
    // arguments[0] to arguments[2] at 2 to 4.
    const char* text = i < staticCount ? statics[i] : arguments[i - staticCount];
    jstring argument = MakeJavaString(env, text, platform);
    // MakeJavaString has already reported the failure.
    if (argument == nullptr) return nullptr;
    env->SetObjectArrayElement(array, i, argument);
    if (CheckJavaException(env)) {
      platform.showError(platform.msgStringArgumentFailed, text);
      return nullptr;
    }
  }
  return array;
}

// A dotted class name in the slash form FindClass takes.
std::string SlashForm(const char* dotted) {
  // Works on a copy, so the caller's text is left as it is; "a.b.C" gives "a/b/C".
  std::string name(dotted);
  for (char& c : name) {
    if (c == '.') c = '/';
  }
  return name;
}

// main of mainType with the static texts, then the arguments; the lookup of
// main and the call are reported with the captured output.
bool CallMainOf(JNIEnv* env, jclass mainType, int staticCount, char** statics, int count, char** arguments,
                const JavaCallPlatform& platform) {
  // The signature must match exactly: a main that is not static or does not take a String[] is not
  // found.
  jmethodID mainMethod = env->GetStaticMethodID(mainType, "main", "([Ljava/lang/String;)V");
  if (CheckJavaException(env) || mainMethod == nullptr) {
    // The captured output goes with the report because GetStaticMethodID initializes the class,
    // and its static initializers may have printed the cause.
    platform.showErrorWithCapturedOutput(platform.msgMethodNotFound, kMainMethodName);
    return false;
  }
  jobjectArray array = MakeArgumentArray(env, staticCount, statics, count, arguments, platform);
  if (array == nullptr) return false;
  // An exception thrown out of main stays pending and is picked up by the check below.
  env->CallStaticVoidMethod(mainType, mainMethod, array);
  if (CheckJavaException(env)) {
    platform.showErrorWithCapturedOutput(platform.msgInvokeFailed, kMainMethodName);
    return false;
  }
  return true;
}

// One step of ModuleLayer.boot().findModule(module).orElse(null)
// .getDescriptor().mainClass().orElse(null), which ends in the main class's
// dotted name.
struct ModuleStep {
  const char* type;
  const char* name;
  const char* signature;
};

// The rows run in chain order, and each row's result is the receiver of the next, so they cannot
// be reordered; both orElse rows use the Object signature.
constexpr ModuleStep kModuleSteps[] = {
    {"java/lang/ModuleLayer", "boot", "()Ljava/lang/ModuleLayer;"},
    {"java/lang/ModuleLayer", "findModule", "(Ljava/lang/String;)Ljava/util/Optional;"},
    {"java/util/Optional", "orElse", "(Ljava/lang/Object;)Ljava/lang/Object;"},
    {"java/lang/Module", "getDescriptor", "()Ljava/lang/module/ModuleDescriptor;"},
    {"java/lang/module/ModuleDescriptor", "mainClass", "()Ljava/util/Optional;"},
    {"java/util/Optional", "orElse", "(Ljava/lang/Object;)Ljava/lang/Object;"},
};

// The main class that module declares, as a Java string; null, reporting
// nothing, when a step fails or throws or gives null (no such module in the
// boot layer, no main class declared).
jstring TryDeclaredMainClass(JNIEnv* env, jstring module) {
  jobject value = nullptr;
  for (const ModuleStep& step : kModuleSteps) {
    // Only the first row, ModuleLayer.boot, is static and has no receiver.
    bool first = &step == kModuleSteps;
    jclass type = env->FindClass(step.type);
    if (CheckJavaException(env) || type == nullptr) return nullptr;
    jmethodID method =
        first ? env->GetStaticMethodID(type, step.name, step.signature) : env->GetMethodID(type, step.name, step.signature);
    if (CheckJavaException(env) || method == nullptr) return nullptr;
    // The argument: the module's name to findModule, null to orElse, none
    // taken by the others.
    jobject argument = &step == kModuleSteps + 1 ? module : nullptr;
    // value holds the previous row's result and is the receiver of each later row; an empty
    // Optional gives null from orElse(null), which ends the chain here.
    value = first ? env->CallStaticObjectMethod(type, method) : env->CallObjectMethod(value, method, argument);
    if (CheckJavaException(env) || value == nullptr) return nullptr;
  }
  // mainClass's Optional holds a String, so the Object from the last orElse is a Java string.
  return static_cast<jstring>(value);
}

}  // namespace

// Units from 1 to 0x7F take one byte; NUL and units below 0x800 take two (NUL as C0 80); all
// others take three, surrogates each on their own. For example, U+00E9 gives C3 A9.
void ModifiedUtf8(const jchar* units, std::size_t length, char* out) {
  for (std::size_t i = 0; i < length; ++i) {
    unsigned unit = units[i];
    if (unit != 0 && unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
      *out++ = static_cast<char>(0xC0 | (unit >> 6));
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      *out++ = static_cast<char>(0xE0 | (unit >> 12));
      *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  *out = '\0';
}

// ExceptionDescribe prints the trace, and ExceptionClear must follow, because most JNI calls may
// not be made while an exception is pending.
bool CheckJavaException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionDescribe();
  env->ExceptionClear();
  return true;
}

jstring TryNewJavaString(JNIEnv* env, const char* text, const JavaCallPlatform& platform) {
  jsize length = 0;
  jchar* units = platform.ansiToUtf16(text, &length);
  // Reports nothing here; MakeJavaString adds the report.
  if (units == nullptr) return nullptr;
  // NewString copies the units, so the buffer can be freed right after.
  jstring string = env->NewString(units, length);
  std::free(units);
  return string;
}

// Each step stops at the first failure, which its helper has already reported, so the chain
// returns null without a second report.
jobject OpenPrintStream(JNIEnv* env, const char* path, const JavaCallPlatform& platform) {
  jstring name = MakeJavaString(env, path, platform);
  if (name == nullptr) return nullptr;
  jclass fileType = FindJavaClass(env, "java/io/FileOutputStream", platform);
  if (fileType == nullptr) return nullptr;
  jmethodID fileConstructor = FindJavaMethod(env, fileType, false, "<init>", "(Ljava/lang/String;Z)V",
                                             "java/io/FileOutputStream(String, boolean)", platform);
  if (fileConstructor == nullptr) return nullptr;
  jobject file = NewJavaObject(env, fileType, fileConstructor, name, true, "java/io/FileOutputStream", platform);
  if (file == nullptr) return nullptr;
  jclass printType = FindJavaClass(env, "java/io/PrintStream", platform);
  if (printType == nullptr) return nullptr;
  jmethodID printConstructor = FindJavaMethod(env, printType, false, "<init>", "(Ljava/io/OutputStream;)V",
                                              "java/io/PrintStream(java/io/OutputStream)", platform);
  if (printConstructor == nullptr) return nullptr;
  // PrintStream(OutputStream) has no flag, so the plain one-argument NewObject is used.
  return NewJavaObject(env, printType, printConstructor, file, false, "java/io/PrintStream", platform);
}

bool SetSystemStream(JNIEnv* env, jclass system, jobject stream, const char* setter,
                     const JavaCallPlatform& platform) {
  // The setter's name also serves as the reported name.
  jmethodID method = FindJavaMethod(env, system, true, setter, "(Ljava/io/PrintStream;)V", setter, platform);
  if (method == nullptr) return false;
  env->CallStaticVoidMethod(system, method, stream);
  if (CheckJavaException(env)) {
    platform.showError(platform.msgInvokeFailed, setter);
    return false;
  }
  return true;
}

bool RedirectStandardStreams(JNIEnv* env, const char* outPath, const char* outSetter, const char* errPath,
                             const char* errSetter, const JavaCallPlatform& platform) {
  // Nothing to redirect: gives true without even looking up System.
  if (outSetter == nullptr && errSetter == nullptr) return true;
  jclass system = FindJavaClass(env, kSystemClass, platform);
  if (system == nullptr) return false;
  jobject outStream = nullptr;
  if (outSetter != nullptr) {
    outStream = OpenPrintStream(env, outPath, platform);
    if (outStream == nullptr || !SetSystemStream(env, system, outStream, outSetter, platform)) return false;
  }
  if (errSetter != nullptr) {
    // Reusing the out stream for an equal path keeps a single FileOutputStream, so a second open
    // does not empty a file the first is already writing to. Only byte-for-byte equal paths share
    // a stream.
    jobject errStream = outStream != nullptr && std::strcmp(errPath, outPath) == 0
                            ? outStream
                            : OpenPrintStream(env, errPath, platform);
    if (errStream == nullptr || !SetSystemStream(env, system, errStream, errSetter, platform)) return false;
  }
  return true;
}

bool SetSystemProperty(JNIEnv* env, const char* key, const char* value, const JavaCallPlatform& platform) {
  // Each step stops at the first failure, which its helper has already reported.
  jstring javaKey = MakeJavaString(env, key, platform);
  if (javaKey == nullptr) return false;
  jstring javaValue = MakeJavaString(env, value, platform);
  if (javaValue == nullptr) return false;
  jclass system = FindJavaClass(env, kSystemClass, platform);
  if (system == nullptr) return false;
  jmethodID method = FindJavaMethod(env, system, true, "setProperty",
                                    "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", "setProperty",
                                    platform);
  if (method == nullptr) return false;
  env->CallStaticObjectMethod(system, method, javaKey, javaValue);
  if (CheckJavaException(env)) {
    platform.showError(platform.msgInvokeFailed, "setProperty");
    return false;
  }
  return true;
}

bool CallMainMethod(JNIEnv* env, const char* mainClass, int staticCount, char** statics, int count,
                    char** arguments, const JavaCallPlatform& platform) {
  // TryFindClassNamed converts the ANSI name to modified UTF-8; a failure goes through
  // showMainClassNotFound, which adds where the VM looked.
  jclass mainType = TryFindClassNamed(env, mainClass, platform);
  if (CheckJavaException(env) || mainType == nullptr) {
    platform.showMainClassNotFound(platform.msgClassNotFound, mainClass);
    return false;
  }
  return CallMainOf(env, mainType, staticCount, statics, count, arguments, platform);
}

bool CallModuleMainMethod(JNIEnv* env, const char* mainModule, int staticCount, char** statics, int count,
                          char** arguments, const JavaCallPlatform& platform) {
  // With a slash, only the text after it is used, as the class: "app/com.x.Main" calls main of
  // com/x/Main.
  if (const char* slash = std::strchr(mainModule, '/')) {
    // The temporary std::string lives until the full call ends, so its c_str stays valid
    // throughout.
    return CallMainMethod(env, SlashForm(slash + 1).c_str(), staticCount, statics, count, arguments, platform);
  }
  jstring name = MakeJavaString(env, mainModule, platform);
  if (name == nullptr) return false;
  jstring mainName = TryDeclaredMainClass(env, name);
  // The modified UTF-8 bytes from GetStringUTFChars must be released; that happens once the slash
  // form has been copied.
  const char* dotted = mainName != nullptr ? env->GetStringUTFChars(mainName, nullptr) : nullptr;
  if (CheckJavaException(env) || dotted == nullptr) {
    // Every failure of the module chain, including an unknown module, ends here with a report
    // naming the module.
    platform.showErrorWithCapturedOutput(platform.msgClassNotFound, mainModule);
    return false;
  }
  // Already modified UTF-8, the form FindClass takes, once in slash form.
  std::string mainClass = SlashForm(dotted);
  env->ReleaseStringUTFChars(mainName, dotted);
  // Plain FindClass and not TryFindClassNamed, because this name comes from the VM and is not
  // ANSI.
  jclass mainType = env->FindClass(mainClass.c_str());
  if (CheckJavaException(env) || mainType == nullptr) {
    platform.showMainClassNotFound(platform.msgClassNotFound, mainClass.c_str());
    return false;
  }
  return CallMainOf(env, mainType, staticCount, statics, count, arguments, platform);
}

bool AttachJavaThread(JavaVM* vm, jint version, const char* name, JNIEnv** env, const JavaCallPlatform& platform) {
  // The VM only reads the name; the cast fits the char* field. The group is left null.
  JavaVMAttachArgs attachArgs = {version, const_cast<char*>(name), nullptr};
  if (vm->AttachCurrentThread(env, &attachArgs) != JNI_OK) {
    platform.showError(platform.msgCannotAttachThread, nullptr);
    return false;
  }
  return true;
}

bool RequestJavaExit(JavaVM* vm, jint version, const JavaCallPlatform& platform) {
  JNIEnv* env = nullptr;
  // AttachJavaThread has already reported; nothing was attached, so there is nothing to detach.
  if (!AttachJavaThread(vm, version, kStopperThreadName, &env, platform)) return false;
  bool requested = false;
  jclass system = env->FindClass(kSystemClass);
  if (CheckJavaException(env) || system == nullptr) {
    platform.showError(platform.msgClassNotFound, kSystemClass);
  } else {
    jmethodID exit = env->GetStaticMethodID(system, "exit", "(I)V");
    if (CheckJavaException(env) || exit == nullptr) {
      platform.showError(platform.msgMethodNotFound, kExitMethodName);
    } else {
      env->CallStaticVoidMethod(system, exit, static_cast<jint>(0));
      // Reached only when the exit was refused, or no exit hook ends the
      // process.
      if (CheckJavaException(env)) {
        platform.showError(platform.msgInvokeFailed, kExitMethodName);
      } else {
        requested = true;
      }
    }
  }
  // Detached on every outcome after a successful attach, so the VM does not wait for this thread.
  vm->DetachCurrentThread();
  return requested;
}

bool CallForwardedMethod(JNIEnv* env, const char* method, const jchar* texts, jsize count,
                         const JavaCallPlatform& platform) {
  // The last dot separates class from method: "a.b.C.run" gives class a/b/C and method run. Text
  // without a dot is reported as a method not found.
  const char* dot = std::strrchr(method, '.');
  if (dot == nullptr) {
    platform.showError(platform.msgMethodNotFound, method);
    return false;
  }
  // The class in slash form: FindClass takes no dots.
  std::string className(method, dot);
  for (char& c : className) {
    if (c == '.') c = '/';
  }
  jclass type = FindJavaClass(env, className.c_str(), platform);
  if (type == nullptr) return false;
  jmethodID target = FindJavaMethod(env, type, true, dot + 1, "([Ljava/lang/String;)V", method, platform);
  if (target == nullptr) return false;
  jclass stringType = env->FindClass(kStringClass);
  jclass system = FindJavaClass(env, kSystemClass, platform);
  if (stringType == nullptr || system == nullptr) return false;
  jmethodID setProperty = FindJavaMethod(env, system, true, "setProperty",
                                         "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", "setProperty",
                                         platform);
  if (setProperty == nullptr) return false;
  // The first text is the directory, not an argument, so the array has count - 1 elements: with
  // count 3 it holds the second and third texts at 0 and 1.
  jobjectArray array = env->NewObjectArray(count - 1, stringType, nullptr);
  bool made = !CheckJavaException(env) && array != nullptr;
  jstring directory = nullptr;
  for (jsize i = 0; made && i < count; ++i) {
    jsize length = 0;
    while (texts[length] != 0) ++length;
    jstring text = env->NewString(texts, length);
    made = !CheckJavaException(env) && text != nullptr;
    // The first text becomes the value of the forwarding directory property.
    if (i == 0) {
      directory = text;
    } else if (made) {
      env->SetObjectArrayElement(array, i - 1, text);
      made = !CheckJavaException(env);
    }
    texts += length + 1;
  }
  // Any failed step above leaves made false and skips the key, so a single report covers every
  // creation failure.
  jstring key = made ? env->NewStringUTF("vantrel.forward.directory") : nullptr;
  if (CheckJavaException(env) || key == nullptr) {
    platform.showError(platform.msgObjectCreationFailed, "java/lang/String[]");
    return false;
  }
  env->CallStaticObjectMethod(system, setProperty, key, directory);
  // The target runs only if setting the property threw nothing; an exception from either call
  // reaches the one report naming method.
  if (!CheckJavaException(env)) env->CallStaticVoidMethod(type, target, array);
  if (CheckJavaException(env)) {
    platform.showError(platform.msgInvokeFailed, method);
    return false;
  }
  return true;
}
