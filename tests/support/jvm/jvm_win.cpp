// A stand-in Java runtime (jvm.dll) for testing a launcher without Java. It
// answers the JNI Invocation API and the JNI functions a launcher calls, finds
// classes through java.class.path, and lets a class's main act out a script
// instead of running bytecode. Every call is written to a trace file. What a
// real runtime does is the reference: where they differ, this file is wrong.

#include "base/windows_api.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_handle.h"
#include "runtime/jni_types.h"
#include "tests/support/jvm/class_path.h"
#include "tests/support/jvm/script.h"

namespace {

// ---------------------------------------------------------------- text

std::u16string FromUtf8(const std::string& text) {
  // Lead bytes decide the continuation count, a sequence cut off at the end decodes from what
  // remains, and code points past U+FFFF become surrogate pairs.
  std::u16string result;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i++]);
    unsigned code = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) code = c & (0x3F >> extra);
    for (int k = 0; k < extra && i < text.size(); ++k, ++i)
      code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    if (code >= 0x10000) {
      code -= 0x10000;
      result += static_cast<char16_t>(0xD800 + (code >> 10));
      result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      result += static_cast<char16_t>(code);
    }
  }
  return result;
}

// Encodes one code point in one to four UTF-8 bytes by range; a lone surrogate is written as three
// bytes, like any value below 0x10000.
void AppendUnit(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned code = text[i];
    // A high surrogate joins a low one that follows it: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = 0x1F600. An unpaired surrogate is encoded alone.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUnit(out, code);
  }
  return out;
}

// Java's "modified UTF-8": every UTF-16 unit on its own, NUL as two bytes.
std::string ToModifiedUtf8(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    // NUL becomes the two bytes C0 80, so the result holds no zero byte; surrogates stay separate,
    // three bytes each.
    if (unit == 0) {
      out += "\xC0\x80";
    } else {
      AppendUnit(out, unit);
    }
  }
  return out;
}

// Text in modified UTF-8 as a VM reads a name: one to three bytes per
// UTF-16 unit, nothing else. A four-byte form (standard UTF-8 for a
// character beyond U+FFFF), a bare or missing continuation byte, or a byte no
// form starts with makes no name (nothing).
std::optional<std::u16string> FromModifiedUtf8(const std::string& text) {
  std::u16string result;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i++]);
    // Below 0x80 is one byte, 0xC0-0xDF starts two and 0xE0-0xEF starts three; a stray
    // continuation byte or anything from 0xF0 gives -1 and fails the whole name.
    int extra = lead < 0x80 ? 0 : lead >= 0xC0 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2 : -1;
    // A sequence cut off by the end of the text fails as well.
    if (extra < 0 || i + extra > text.size()) return std::nullopt;
    unsigned code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k, ++i) {
      unsigned char next = static_cast<unsigned char>(text[i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, so an embedded NUL survives as a unit.
    result += static_cast<char16_t>(code);
  }
  return result;
}

// Widens unit by unit; wchar_t is 16 bits on Windows, so UTF-16 text passes unchanged.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::wstring WideFromUtf8(const std::string& text) { return Wide(FromUtf8(text)); }

// What a Java runtime on Windows writes for text by default: the ANSI code
// page, '?' for what it cannot hold.
std::string ToAnsi(const std::u16string& text) {
  if (text.empty()) return {};
  std::wstring wide = Wide(text);
  // Two passes: the first call measures and the second fills. Empty input returns early, because a
  // zero length would be reported as failure.
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// How a Java runtime on Windows reads option strings: in the ANSI code page
// (UTF-8 in a process whose manifest asks for it).
std::u16string FromAnsi(const std::string& text) {
  if (text.empty()) return {};
  // The same two-pass conversion in the other direction, with the same early return for empty
  // text.
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return std::u16string(wide.begin(), wide.end());
}

// Escapes quotes, backslashes, CR and LF, so each trace event stays on one line.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Turns internal names into dotted ones: java/lang/String becomes java.lang.String.
std::string Dotted(std::string name) {
  for (char& c : name)
    if (c == '/') c = '.';
  return name;
}

// ---------------------------------------------------------------- trace

std::mutex traceLock;

// One line per event, appended to the file named by VANTREL_TEST_JVM_TRACE.
// The file is opened for each line so that every process and thread of a
// test can append to it.
void Trace(const std::string& line) {
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"VANTREL_TEST_JVM_TRACE", path, MAX_PATH);
  // No variable turns tracing off; so does a path too long for the buffer, since n is then the
  // size needed.
  if (n == 0 || n >= MAX_PATH) return;
  // The lock orders writers within this process; other processes rely on append mode.
  std::lock_guard<std::mutex> hold(traceLock);
  // FILE_APPEND_DATA puts every write at the current end, and the share flags let other processes
  // keep the file open meanwhile.
  UniqueFile file(CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  std::string text = line + "\n";
  DWORD written;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// ---------------------------------------------------------------- objects

enum class Kind { kClass, kString, kArray, kFileStream, kPrintStream, kThrowable, kPlain };

struct Object;

// A method the runtime can run, dispatched on id in Invoke. A jmethodID is a pointer to one of
// these, and none is ever freed.
struct Method {
  enum Id {
    kScriptMain,
    kObjectInit,
    kSystemSetOut,
    kSystemSetErr,
    kSystemSetProperty,
    kSystemGetProperty,
    kSystemExit,
    kFileStreamInit,
    kFileStreamInitAppend,
    kPrintStreamInit,
    kPrintStreamInitFlush,
    kPrintStreamPrintln,
    kPrintStreamFlush,
    kModuleLayerBoot,
    kModuleLayerFindModule,
    kOptionalOrElse,
    kModuleGetDescriptor,
    kDescriptorMainClass,
  };
  Id id;
  // The class object whose methods list holds this method.
  Object* owner;
  std::string name;
  std::string signature;
  bool isStatic;
  // kScriptMain: the script it acts out (main's is the class's).
  std::string script;
};

// Every object the runtime hands out. References stay valid until the
// process ends: a test runtime has no collector.
struct Object {
  Kind kind = Kind::kPlain;
  // Stays null for class objects and throwables; GetObjectClass finds their classes by kind and
  // name instead.
  Object* type = nullptr;  // the object's class
  // kClass
  std::string name;  // slash form
  // Set only for classes found through java.class.path, and only those can gain script methods.
  bool fromClassPath = false;
  std::string script;
  std::string scriptUnreadable;  // why a script in an archive cannot be read
  std::vector<Method*> methods;
  // kString
  std::u16string text;
  // kArray
  std::vector<Object*> items;
  // kFileStream: the file; kPrintStream: `target` is the file stream, or a
  // standard handle (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE) when null.
  HANDLE file = INVALID_HANDLE_VALUE;
  // Arrays use it too, to keep their element class.
  Object* target = nullptr;
  // Read only when target is null.
  DWORD standardHandle = 0;
  // An Optional's value (null: empty), a Module's descriptor, a
  // ModuleDescriptor's main class (a String; null: none)
  Object* held = nullptr;
  // kThrowable
  std::string message;  // UTF-8
  // Tells a missing message from an empty one: DescribeThrowable adds ": message" only when it is
  // set.
  bool hasMessage = false;
  // Followed by DescribeException to print the "Caused by:" lines.
  Object* cause = nullptr;
  // Stack lines in Java's printed form, each printed after "at".
  std::vector<std::string> frames;
};

// A jobject is the Object's own address, so casting back needs no table, and IsSameObject is a
// pointer compare.
jobject Ref(Object* object) { return reinterpret_cast<jobject>(object); }
Object* Obj(jobject reference) { return reinterpret_cast<Object*>(reference); }
jmethodID MethodRef(Method* method) { return reinterpret_cast<jmethodID>(method); }
Method* Meth(jmethodID reference) { return reinterpret_cast<Method*>(reference); }

// ---------------------------------------------------------------- VM state

struct ThreadState {
  // Must stay the first member: StateOf casts a JNIEnv* straight back to the ThreadState that
  // holds it.
  JNIEnv_ env;  // first: a JNIEnv* is a ThreadState*
  std::string name;
  // The thread's pending exception; the JNI exception calls read it and clear it.
  Object* pending = nullptr;
  bool attached = false;
  bool daemon = false;
};

// The one runtime of the process. Its JavaVM_ is what JNI_CreateJavaVM hands out, with functions
// set at creation.
struct Vm {
  JavaVM_ vm;
  bool created = false;
  // created tracks the live VM. everCreated stays true after DestroyJavaVM, so a second
  // JNI_CreateJavaVM is refused.
  bool everCreated = false;
  // The three hooks are set from options during creation, before scripts start threads, and are
  // read without the lock.
  VfprintfHookFunction vfprintfHook = nullptr;
  ExitHookFunction exitHook = nullptr;
  AbortHookFunction abortHook = nullptr;
  ClassPath classPath;
  std::mutex lock;  // guards everything below
  std::map<std::string, Object*> classes;
  std::map<std::u16string, std::u16string> properties;
  Object* out = nullptr;
  Object* err = nullptr;
  std::vector<HANDLE> appThreads;  // non-daemon threads started by scripts
  // Manual-reset events of wait-stop steps, one per word, made on first use and never closed.
  std::map<std::string, HANDLE> stopEvents;
  // Numbers the Thread-N names of script threads and of attaches that give no name.
  int threadCounter = 0;
  // The boot layer's one named module, the root module (-Djdk.module.main),
  // found on the module path when the VM was created; empty when none.
  std::string rootModule;
  std::string rootModuleMainClass;  // dotted; empty: the module declares none
  // The values of --add-opens, in order.
  std::vector<std::string> addOpens;
  // Set by refuse-exit: System.exit throws SecurityException(exitRefusal).
  bool exitRefused = false;
  std::string exitRefusal;
};

Vm theVm;
// Each thread's state, made on first use and never freed. Held through a
// plain pointer: a thread_local object with a destructor would make the C++
// runtime pin this library until the thread ends, so that FreeLibrary would
// not unload it as it unloads a real runtime.
thread_local ThreadState* currentThreadState = nullptr;

ThreadState& CurrentThread() {
  // Allocated on first touch, so even a thread that never attaches gets a state once it asks for
  // one.
  if (currentThreadState == nullptr) currentThreadState = new ThreadState();
  return *currentThreadState;
}
// Attached non-daemon threads: DestroyJavaVM waits until the others detach.
std::atomic<int> attachedThreads{0};

// Casts the JNIEnv back to its ThreadState. An env from another thread is traced as an error but
// still used.
ThreadState& StateOf(JNIEnv* env) {
  ThreadState& state = *reinterpret_cast<ThreadState*>(env);
  if (&state != &CurrentThread())
    Trace("error: a JNIEnv used on a thread other than its own (thread " +
          Quoted(CurrentThread().name) + ")");
  return state;
}

// Objects are never freed, so every reference stays valid for the process's life.
Object* NewObjectOf(Kind kind, Object* type) {
  auto* object = new Object;
  object->kind = kind;
  object->type = type;
  return object;
}

Object* NewStringObject(const std::u16string& text);

// The classes of the Java platform that the runtime knows without a class
// path. Anything else must come from java.class.path.
constexpr const char* kPlatformClasses[] = {
    "java/lang/Object",
    "java/lang/String",
    "java/lang/System",
    "java/lang/Thread",
    "java/lang/Class",
    "java/io/OutputStream",
    "java/io/FileOutputStream",
    "java/io/PrintStream",
    "java/lang/Throwable",
    "java/lang/Exception",
    "java/lang/RuntimeException",
    "java/lang/Error",
    "java/lang/NoClassDefFoundError",
    "java/lang/ClassNotFoundException",
    "java/lang/NoSuchMethodError",
    "java/lang/IllegalStateException",
    "java/lang/IllegalArgumentException",
    "java/lang/NullPointerException",
    "java/lang/ArrayIndexOutOfBoundsException",
    "java/lang/ArrayStoreException",
    "java/lang/InstantiationException",
    "java/io/IOException",
    "java/io/FileNotFoundException",
    "java/lang/ModuleLayer",
    "java/lang/Module",
    "java/lang/module/ModuleDescriptor",
    "java/util/Optional",
};

// One built-in method; ClassNamed attaches each one whose owner matches the class it makes.
struct PlatformMethod {
  const char* owner;
  const char* name;
  const char* signature;
  bool isStatic;
  Method::Id id;
};

constexpr PlatformMethod kPlatformMethods[] = {
    {"java/lang/Object", "<init>", "()V", false, Method::kObjectInit},
    {"java/lang/System", "setOut", "(Ljava/io/PrintStream;)V", true, Method::kSystemSetOut},
    {"java/lang/System", "setErr", "(Ljava/io/PrintStream;)V", true, Method::kSystemSetErr},
    {"java/lang/System", "setProperty", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
     true, Method::kSystemSetProperty},
    {"java/lang/System", "getProperty", "(Ljava/lang/String;)Ljava/lang/String;", true,
     Method::kSystemGetProperty},
    {"java/lang/System", "exit", "(I)V", true, Method::kSystemExit},
    {"java/io/FileOutputStream", "<init>", "(Ljava/lang/String;)V", false, Method::kFileStreamInit},
    {"java/io/FileOutputStream", "<init>", "(Ljava/lang/String;Z)V", false,
     Method::kFileStreamInitAppend},
    {"java/io/PrintStream", "<init>", "(Ljava/io/OutputStream;)V", false, Method::kPrintStreamInit},
    {"java/io/PrintStream", "<init>", "(Ljava/io/OutputStream;Z)V", false,
     Method::kPrintStreamInitFlush},
    {"java/io/PrintStream", "println", "(Ljava/lang/String;)V", false, Method::kPrintStreamPrintln},
    {"java/io/PrintStream", "flush", "()V", false, Method::kPrintStreamFlush},
    {"java/lang/ModuleLayer", "boot", "()Ljava/lang/ModuleLayer;", true, Method::kModuleLayerBoot},
    {"java/lang/ModuleLayer", "findModule", "(Ljava/lang/String;)Ljava/util/Optional;", false,
     Method::kModuleLayerFindModule},
    {"java/util/Optional", "orElse", "(Ljava/lang/Object;)Ljava/lang/Object;", false, Method::kOptionalOrElse},
    {"java/lang/Module", "getDescriptor", "()Ljava/lang/module/ModuleDescriptor;", false,
     Method::kModuleGetDescriptor},
    {"java/lang/module/ModuleDescriptor", "mainClass", "()Ljava/util/Optional;", false,
     Method::kDescriptorMainClass},
};

// Called with theVm.lock held.
Object* ClassNamed(const std::string& name) {
  // Classes are made once and cached, so repeated finds return the same object and their jclass
  // values compare equal.
  auto found = theVm.classes.find(name);
  if (found != theVm.classes.end()) return found->second;
  Object* type = nullptr;
  for (const char* platform : kPlatformClasses)
    if (name == platform) type = NewObjectOf(Kind::kClass, nullptr);
  if (type == nullptr) {
    // A dotted name never matches. Only a class whose .class file the class path holds is made.
    if (name.empty() || name.find('.') != std::string::npos ||
        !theVm.classPath.Contains(name + ".class"))
      return nullptr;
    type = NewObjectOf(Kind::kClass, nullptr);
    type->fromClassPath = true;
    std::string unreadable;
    // main comes from Name.script beside Name.class, and a class without one has no main. When an
    // archive's script cannot be read, the reason is kept for FindClass to trace.
    if (auto script = theVm.classPath.Read(name + ".script", &unreadable)) {
      type->script = *script;
      auto* main = new Method{Method::kScriptMain, type, "main", "([Ljava/lang/String;)V", true, *script};
      type->methods.push_back(main);
    }
    type->scriptUnreadable = unreadable;
  }
  type->name = name;
  // Platform methods are attached by owner name; a class path class never matches an owner, since
  // those names are taken by platform classes first.
  for (const PlatformMethod& m : kPlatformMethods)
    if (name == m.owner)
      type->methods.push_back(new Method{m.id, type, m.name, m.signature, m.isStatic});
  theVm.classes[name] = type;
  return type;
}

// For callers that do not hold theVm.lock. Calling it with the lock held would deadlock, since
// std::mutex is not recursive.
Object* ClassNamedLocked(const std::string& name) {
  std::lock_guard<std::mutex> hold(theVm.lock);
  return ClassNamed(name);
}

Object* NewStringObject(const std::u16string& text) {
  // The String class is looked up, under the lock, for every string made.
  Object* string = NewObjectOf(Kind::kString, ClassNamedLocked("java/lang/String"));
  string->text = text;
  return string;
}

// A throwable carries its class name rather than a class object; type stays null, and
// GetObjectClass resolves it by name.
Object* NewThrowable(const std::string& slashName, const std::string& message, bool hasMessage) {
  Object* throwable = NewObjectOf(Kind::kThrowable, nullptr);
  throwable->name = slashName;
  throwable->message = message;
  throwable->hasMessage = hasMessage;
  return throwable;
}

// One exception is pending per thread, and a new one replaces the old.
void SetPending(ThreadState& thread, Object* throwable) {
  Trace("throw " + Dotted(throwable->name) +
        (throwable->hasMessage ? " " + Quoted(throwable->message) : std::string()));
  thread.pending = throwable;
}

// ---------------------------------------------------------------- output

// Writes bytes to where a PrintStream leads: its file stream, or a standard
// handle of the process as it is at the time of writing.
void WriteBytes(Object* stream, const std::string& bytes) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (stream != nullptr && stream->target != nullptr) {
    handle = stream->target->file;
  } else if (stream != nullptr) {
    // Looked up on every write, so a later SetStdHandle redirects System.out and System.err,
    // unlike the handles the VM took at load.
    handle = GetStdHandle(stream->standardHandle);
  }
  // Nothing is written for a null stream, a missing or invalid handle, or no bytes.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || bytes.empty()) return;
  DWORD written;
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void PrintLine(Object* stream, const std::string& utf8) {
  // Each line leaves in the ANSI code page with CR LF.
  WriteBytes(stream, ToAnsi(FromUtf8(utf8)) + "\r\n");
}

// `total` bytes in lines of 100 (98 characters, CR LF), one write per line
// as PrintStream.println makes it; the last line may be shorter.
void PrintBulk(Object* stream, long total) {
  std::string line(98, 'x');
  line += "\r\n";
  // For 250 bytes: two full 100-byte lines, then the last 50 bytes of a line (48 x's and CR LF),
  // so every write still ends with a line break.
  for (long left = total; left > 0; left -= static_cast<long>(line.size())) {
    std::size_t size = left < static_cast<long>(line.size()) ? static_cast<std::size_t>(left) : line.size();
    WriteBytes(stream, line.substr(line.size() - size));
  }
}

Object* CurrentOut() {
  // Taken under the lock because setOut and setErr replace these from other threads.
  std::lock_guard<std::mutex> hold(theVm.lock);
  return theVm.out;
}
Object* CurrentErr() {
  std::lock_guard<std::mutex> hold(theVm.lock);
  return theVm.err;
}

// The standard error of the runtime's own C runtime: like a runtime DLL with
// a C runtime of its own, it takes the process's standard error handle when
// the DLL loads and keeps that handle, whatever the process does later.
const HANDLE vmStandardError = GetStdHandle(STD_ERROR_HANDLE);

// The same for standard output, where the VM's own output stream ("tty")
// goes.
const HANDLE vmStandardOutput = GetStdHandle(STD_OUTPUT_HANDLE);

// Straight to the runtime's standard error (or output), past the "vfprintf"
// hook, as the VM prints a few of its messages whatever hook it was given.
void VmStandardErrorPrint(const std::string& message, HANDLE handle = vmStandardError) {
  // A C runtime's stderr is a text stream: each line feed leaves as CR LF.
  std::string text;
  for (char c : message) {
    if (c == '\n') text += '\r';
    text += c;
  }
  DWORD written;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The VM's own messages go through the "vfprintf" hook once it has been
// given, and to the runtime's standard error before that or without it.
void VmPrint(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The hook gets this library's stderr plus the format and its arguments, and decides itself
  // where the text goes.
  if (theVm.vfprintfHook != nullptr) {
    theVm.vfprintfHook(stderr, format, arguments);
  } else {
    char buffer[4096];
    int n = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    // Without a hook, text past 4095 bytes is cut, since vsnprintf returns the full length while
    // the buffer holds one byte less.
    if (n > 0) VmStandardErrorPrint(std::string(buffer, n < 4096 ? n : 4095));
  }
  va_end(arguments);
}

std::string DescribeThrowable(Object* throwable) {
  std::string text = Dotted(throwable->name);
  if (throwable->hasMessage) text += ": " + throwable->message;
  return text;
}

// As Throwable.printStackTrace to System.err, after the VM's own prefix.
void DescribeException(ThreadState& thread, Object* throwable) {
  // The prefix goes out in two VmPrint calls, so a hook sees two separate formats. The throwable
  // itself goes to System.err as it stands now.
  VmPrint("Exception ");
  VmPrint("in thread \"%s\" ", thread.name.c_str());
  Object* err = CurrentErr();
  bool first = true;
  // Walks the cause chain: the first line is bare, each cause gets "Caused by:", and each is
  // followed by its frames.
  for (Object* t = throwable; t != nullptr; t = t->cause) {
    PrintLine(err, (first ? "" : "Caused by: ") + DescribeThrowable(t));
    for (const std::string& frame : t->frames) PrintLine(err, "\tat " + frame);
    first = false;
  }
}

// ---------------------------------------------------------------- ending

[[noreturn]] void EndProcess(UINT code) {
  // Traced as a signed jint, so a code with the high bit set appears negative.
  Trace("process ends " + std::to_string(static_cast<long>(static_cast<jint>(code))));
  ExitProcess(code);
}

// Runs on a thread that SystemExit starts, with the exit code carried in the thread parameter. If
// the hook ends the process itself, EndProcess is never reached.
DWORD WINAPI ExitThreadProc(void* parameter) {
  jint code = static_cast<jint>(reinterpret_cast<INT_PTR>(parameter));
  if (theVm.exitHook != nullptr) {
    Trace("exit hook " + std::to_string(code));
    theVm.exitHook(code);
    Trace("exit hook returned");
  }
  EndProcess(static_cast<UINT>(code));
}

// A security manager installed by refuse-exit makes System.exit throw in
// the calling thread; true when it did.
bool RefuseExit(ThreadState& thread, jint code) {
  std::string refusal;
  {
    // The refusal is copied under the lock; the exception is made and set after the lock is
    // released.
    std::lock_guard<std::mutex> hold(theVm.lock);
    if (!theVm.exitRefused) return false;
    refusal = theVm.exitRefusal;
  }
  Trace("System.exit " + std::to_string(code) + " refused");
  Object* thrown = NewThrowable("java/lang/SecurityException", refusal, true);
  // One frame, so the exception appears to come from System.exit.
  thrown->frames.push_back("java.base/java.lang.System.exit(System.java)");
  SetPending(thread, thrown);
  return true;
}

// System.setSecurityManager with a manager that refuses exits, called from
// line `line` of main's script. As in Java 17: allowed unless
// -Djava.security.manager=disallow, and then warned about on the runtime's
// standard error (not System.err).
void InstallExitRefusal(ThreadState& thread, Object* type, int line, const std::string& refusal) {
  std::string setting;
  {
    std::lock_guard<std::mutex> hold(theVm.lock);
    // Only the value "disallow" refuses the manager; any other value, or none, lets it be
    // installed.
    auto found = theVm.properties.find(u"java.security.manager");
    if (found != theVm.properties.end()) setting = ToUtf8(found->second);
  }
  if (setting == "disallow") {
    Object* thrown = NewThrowable("java/lang/UnsupportedOperationException",
                                  "The Security Manager is deprecated and will be removed in a future release",
                                  true);
    thrown->frames.push_back("java.base/java.lang.System.setSecurityManager(System.java)");
    thrown->frames.push_back(Dotted(type->name) + ".main(" + type->name.substr(type->name.rfind('/') + 1) +
                             ".script:" + std::to_string(line) + ")");
    SetPending(thread, thrown);
    return;
  }
  std::string caller = Dotted(type->name);
  // Empty when no entry holds the class file, and the parenthesized source is then left out.
  std::string source = theVm.classPath.CodeSource(type->name + ".class");
  std::string warning =
      "WARNING: A terminally deprecated method in java.lang.System has been called\n"
      "WARNING: System::setSecurityManager has been called by " + caller +
      (source.empty() ? std::string() : " (" + source + ")") + "\n"
      "WARNING: Please consider reporting this to the maintainers of " + caller + "\n"
      "WARNING: System::setSecurityManager will be removed in a future release\n";
  std::string bytes = ToAnsi(FromUtf8(warning));
  DWORD written;
  // Written straight to the handle taken at load, past both the vfprintf hook and System.err.
  if (vmStandardError != nullptr && vmStandardError != INVALID_HANDLE_VALUE)
    WriteFile(vmStandardError, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  Trace("security manager refuses exit " + Quoted(refusal));
  std::lock_guard<std::mutex> hold(theVm.lock);
  // From here on, System.exit in any thread throws instead of ending the process.
  theVm.exitRefused = true;
  theVm.exitRefusal = refusal;
}

// System.exit: the VM's own thread runs the exit hook, as a real runtime's
// does; the calling thread never returns.
[[noreturn]] void SystemExit(jint code) {
  Trace("System.exit " + std::to_string(code));
  // The calling thread then sleeps forever, so it never returns to the script. If no thread can be
  // made, the exit runs on this thread.
  HANDLE vmThread = CreateThread(nullptr, 0, ExitThreadProc,
                                 reinterpret_cast<void*>(static_cast<INT_PTR>(code)), 0, nullptr);
  if (vmThread == nullptr) ExitThreadProc(reinterpret_cast<void*>(static_cast<INT_PTR>(code)));
  for (;;) Sleep(INFINITE);
}

// A fatal error of the VM: its messages, the abort hook, then an abnormal end.
[[noreturn]] void VmAbort(bool duringStartUp) {
  // The hook runs first. If it returns, a failure during start-up ends the process with code 1,
  // and a later failure calls abort.
  if (theVm.abortHook != nullptr) {
    Trace("abort hook");
    theVm.abortHook();
    Trace("abort hook returned");
  }
  if (duringStartUp) EndProcess(1);
  Trace("process aborts");
  std::abort();
}

// ---------------------------------------------------------------- scripts

std::string CurrentDirectory() {
  wchar_t buffer[32768];
  // A buffer of 32768 wide characters; a return at or above that means it was too small, and the
  // text is then empty.
  DWORD n = GetCurrentDirectoryW(32768, buffer);
  std::u16string text(buffer, buffer + (n < 32768 ? n : 0));
  return ToUtf8(text);
}

// wait-file polls every 50 ms and gives up after 120000 ms.
constexpr DWORD kWaitFilePollMs = 50;
constexpr DWORD kWaitFileLimitMs = 120000;

// Job of a thread step; the new thread owns it and deletes it when done.
struct ScriptThread {
  DWORD milliseconds;
  std::string text;
  std::string name;
};

DWORD WINAPI ScriptThreadProc(void* parameter) {
  auto* job = static_cast<ScriptThread*>(parameter);
  // Gives the new thread's state the Thread-N name the step chose.
  CurrentThread().name = job->name;
  Sleep(job->milliseconds);
  // With an empty text the thread only sleeps, which still keeps DestroyJavaVM waiting for it.
  if (!job->text.empty()) PrintLine(CurrentOut(), job->text);
  Trace("thread ends " + Quoted(job->name));
  delete job;
  return 0;
}

// After its pause, the VM aborts on this thread as the `abort` step does.
DWORD WINAPI AbortThreadProc(void* parameter) {
  // The pause in milliseconds arrives as the thread parameter.
  Sleep(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter)));
  Trace("abort");
  VmPrint("#\n# A fatal error has been detected by the Java Runtime Environment:\n#\n");
  VmAbort(false);
}

struct WindowJob {
  DWORD milliseconds;
  std::string title;
};

LRESULT CALLBACK ScriptWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The one-shot timer set by WindowThreadProc closes the window, and its destruction posts
  // WM_QUIT to end the thread's loop.
  if (message == WM_TIMER) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI WindowThreadProc(void* parameter) {
  auto* job = static_cast<WindowJob*>(parameter);
  // Named as Java's event dispatch thread.
  CurrentThread().name = "AWT-EventQueue-0";
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = ScriptWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"VantrelTestJvmWindow";
  RegisterClassW(&windowClass);  // fails harmlessly when already registered
  std::wstring title = WideFromUtf8(job->title);
  // With VANTREL_TEST_JVM_WINDOW_NOACTIVATE set, the window shows without
  // taking the foreground, as a window that opens behind another one.
  wchar_t flag[8];
  bool activate = GetEnvironmentVariableW(L"VANTREL_TEST_JVM_WINDOW_NOACTIVATE", flag, 8) == 0;
  HWND window = CreateWindowExW(0, L"VantrelTestJvmWindow", title.c_str(),
                                WS_OVERLAPPEDWINDOW | (activate ? WS_VISIBLE : 0), CW_USEDEFAULT, CW_USEDEFAULT, 320,
                                200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Made without WS_VISIBLE, the window starts hidden, so here it is shown without activation.
  if (window != nullptr && !activate) ShowWindow(window, SW_SHOWNOACTIVATE);
  Trace("window " + Quoted(job->title) + (window ? " shown" : " failed"));
  if (window != nullptr) {
    // Timer id 1 fires after the step's milliseconds, and the WM_TIMER handler destroys the
    // window.
    SetTimer(window, 1, job->milliseconds, nullptr);
    MSG message;
    // The loop ends on WM_QUIT; when the window could not be made the loop is skipped and the
    // thread ends at once.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  Trace("window closed " + Quoted(job->title));
  delete job;
  return 0;
}

void StartAppThread(LPTHREAD_START_ROUTINE procedure, void* job) {
  // Only threads that started are kept; DestroyJavaVM waits on each kept handle.
  HANDLE thread = CreateThread(nullptr, 0, procedure, job, 0, nullptr);
  if (thread == nullptr) return;
  std::lock_guard<std::mutex> hold(theVm.lock);
  theVm.appThreads.push_back(thread);
}

HANDLE StopEvent(const std::string& argument) {
  std::lock_guard<std::mutex> hold(theVm.lock);
  // operator[] inserts a null handle for a new word, so the first caller creates the event and
  // later callers share it.
  HANDLE& event = theVm.stopEvents[argument];
  // Manual reset: once set it stays set, so every waiter on that word wakes, now or later.
  if (event == nullptr) event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void WriteScriptFile(const std::string& path, const std::string& text) {
  // CREATE_ALWAYS empties an existing file; a file that cannot be made is skipped without a trace.
  UniqueFile file(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  std::string bytes = ToAnsi(FromUtf8(text)) + "\r\n";
  DWORD written;
  WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The file of the last unload-gate step; empty when there was none. Written
// by a script, read when the library is unloaded.
std::string unloadGate;
// Guards unloadGate between a script's thread and DllMain.
std::mutex unloadGateLock;
bool OpenFileStream(ThreadState& thread, Object* stream, Object* path, bool append);

// Runs `type`'s script as its main(args). Returns with a pending exception
// when the script throws; exit and abort do not return.
void RunScript(ThreadState& thread, Method* method, Object* arguments) {
  Object* type = method->owner;
  std::vector<std::string> args;
  if (arguments != nullptr)
    for (Object* item : arguments->items)
      args.push_back(item != nullptr ? ToUtf8(item->text) : std::string("null"));
  // The trace names the method, class, thread and arguments, for example: main com.x.Main
  // thread="main" args=["a","b"].
  std::string traced = method->name + " " + Dotted(type->name) + " thread=" + Quoted(thread.name) + " args=[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) traced += ',';
    traced += Quoted(args[i]);
  }
  Trace(traced + "]");

  std::vector<Step> steps;
  std::string error;
  // The frame's file name: Main.script for main, and Main.NAME.script for another script method.
  std::string fileName = type->name.substr(type->name.rfind('/') + 1) +
                         (method->name == "main" ? "" : "." + method->name) + ".script";
  if (!ParseScript(method->script, steps, error)) {
    // The suffix from the first '.' is appended to the slash name, so the trace reads for example
    // com/x/Main.script.
    Trace("script error " + type->name + fileName.substr(fileName.find('.')) + " " + error);
    // A malformed script runs no step at all; it fails as an IllegalStateException thrown from the
    // method.
    Object* thrown = NewThrowable("java/lang/IllegalStateException", "script " + error, true);
    SetPending(thread, thrown);
    return;
  }
  // Steps run in order on the calling thread. A throw, a refused exit, a failed set-err, a failed
  // refuse-exit or a released wait-stop returns early; exit and abort never return.
  for (const Step& step : steps) {
    switch (step.kind) {
      case StepKind::kOut:
        PrintLine(CurrentOut(), step.text);
        break;
      case StepKind::kErr:
        PrintLine(CurrentErr(), step.text);
        break;
      case StepKind::kArgs:
        for (std::size_t i = 0; i < args.size(); ++i)
          PrintLine(CurrentOut(), "arg[" + std::to_string(i) + "]=" + args[i]);
        break;
      case StepKind::kProperty: {
        // A property that is not set prints as null.
        std::string value = "null";
        {
          std::lock_guard<std::mutex> hold(theVm.lock);
          auto found = theVm.properties.find(FromUtf8(step.word));
          if (found != theVm.properties.end()) value = ToUtf8(found->second);
        }
        PrintLine(CurrentOut(), step.word + "=" + value);
        break;
      }
      case StepKind::kEnv: {
        // System.getenv: the process's environment as it is now.
        std::wstring name = WideFromUtf8(step.word);
        // The first call gets the size with its NUL and the second fills the buffer; a size of 0
        // prints null.
        DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        std::wstring value(size, L'\0');
        DWORD length = size == 0 ? 0 : GetEnvironmentVariableW(name.c_str(), value.data(), size);
        // A length not below the size means the variable changed between the two calls, and its
        // value is then taken as empty.
        value.resize(length < size ? length : 0);
        std::string text = size == 0 ? "null" : ToUtf8(std::u16string(value.begin(), value.end()));
        Trace("System.getenv " + Quoted(step.word) + " " + (size == 0 ? text : Quoted(text)));
        PrintLine(CurrentOut(), step.word + "=" + text);
        break;
      }
      case StepKind::kSetAccessible: {
        // A class of the class path (the unnamed module) reaching a private
        // member of a platform package: allowed only when --add-opens opens
        // the package to ALL-UNNAMED.
        bool opened = false;
        // Each --add-opens value reads module/package=target,target. The step's word must equal
        // the part before '='.
        for (const std::string& value : theVm.addOpens) {
          std::size_t equals = value.find('=');
          if (equals == std::string::npos || value.substr(0, equals) != step.word) continue;
          // Wrapping in commas matches ALL-UNNAMED only as a whole target: "a,ALL-UNNAMED" becomes
          // ",a,ALL-UNNAMED," and matches, while "ALL-UNNAMED2" does not.
          std::string targets = "," + value.substr(equals + 1) + ",";
          opened = opened || targets.find(",ALL-UNNAMED,") != std::string::npos;
        }
        PrintLine(CurrentOut(), "setAccessible " + step.text + ": " +
                                    (opened ? "ok" : "java.lang.reflect.InaccessibleObjectException"));
        break;
      }
      case StepKind::kCwd:
        PrintLine(CurrentOut(), "cwd=" + CurrentDirectory());
        break;
      case StepKind::kThreadName:
        PrintLine(CurrentOut(), "thread=" + thread.name);
        break;
      case StepKind::kThrow: {
        std::string name = step.word;
        for (char& c : name)
          if (c == '.') c = '/';
        // An empty text makes a throwable with no message, printed without ": ".
        Object* thrown = NewThrowable(name, step.text, !step.text.empty());
        thrown->frames.push_back(Dotted(type->name) + "." + method->name + "(" + fileName + ":" +
                                 std::to_string(step.line) + ")");
        SetPending(thread, thrown);
        return;
      }
      case StepKind::kExit:
        // Under a refusing security manager the exit throws, and the method returns with the
        // exception pending.
        if (RefuseExit(thread, static_cast<jint>(step.number))) return;
        SystemExit(static_cast<jint>(step.number));
      case StepKind::kAbort:
        // Prints the fatal-error banner through the hook if there is one, then aborts; this does
        // not return.
        Trace("abort");
        VmPrint("#\n# A fatal error has been detected by the Java Runtime Environment:\n#\n");
        VmAbort(false);
      case StepKind::kVfprintf:
        VmPrint("%s\n", step.text.c_str());
        break;
      case StepKind::kSleep:
        Sleep(static_cast<DWORD>(step.number));
        break;
      case StepKind::kThread: {
        std::string name;
        {
          std::lock_guard<std::mutex> hold(theVm.lock);
          // The number is taken under the lock, so threads started together get distinct names.
          name = "Thread-" + std::to_string(theVm.threadCounter++);
        }
        Trace("thread starts " + Quoted(name) + " " + std::to_string(step.number) + " ms");
        // The job is handed to the new thread, which frees it when it ends.
        StartAppThread(ScriptThreadProc,
                       new ScriptThread{static_cast<DWORD>(step.number), step.text, name});
        break;
      }
      case StepKind::kWindow:
        StartAppThread(WindowThreadProc,
                       new WindowJob{static_cast<DWORD>(step.number), step.text});
        break;
      case StepKind::kWaitStop: {
        HANDLE event = StopEvent(step.word);
        // The run whose first argument equals the word sets the event, waking every waiter on it,
        // and ends at once; any other run blocks until then.
        if (!args.empty() && args[0] == step.word) {
          Trace("wait-stop released " + Quoted(step.word));
          SetEvent(event);
          return;
        }
        Trace("wait-stop waits " + Quoted(step.word));
        WaitForSingleObject(event, INFINITE);
        Trace("wait-stop woken " + Quoted(step.word));
        break;
      }
      case StepKind::kWrite:
        WriteScriptFile(step.word, step.text);
        break;
      case StepKind::kWaitFile: {
        std::wstring path = WideFromUtf8(step.word);
        Trace("wait-file waits " + Quoted(step.word));
        bool found = false;
        // Each test sets found. Waiting stops once the file exists or two minutes of sleeps have
        // passed; giving up is only traced.
        for (DWORD waited = 0; !(found = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) &&
                               waited < kWaitFileLimitMs;
             waited += kWaitFilePollMs) {
          Sleep(kWaitFilePollMs);
        }
        Trace(std::string(found ? "wait-file found " : "wait-file gave up ") + Quoted(step.word));
        break;
      }
      case StepKind::kErrPrint:
        WriteBytes(CurrentErr(), ToAnsi(FromUtf8(step.text)));
        break;
      case StepKind::kOutPrint:
        WriteBytes(CurrentOut(), ToAnsi(FromUtf8(step.text)));
        break;
      case StepKind::kOutByte:
        // Writes only the first byte of the word, with no conversion and no line end; an empty
        // word writes nothing.
        WriteBytes(CurrentOut(), step.word.substr(0, 1));
        break;
      case StepKind::kOutBulk:
        PrintBulk(CurrentOut(), step.number);
        break;
      case StepKind::kThreadAbort:
        // The pause goes as the thread parameter. The abort thread is kept with the app threads,
        // so DestroyJavaVM waits for it.
        StartAppThread(AbortThreadProc, reinterpret_cast<void*>(static_cast<std::uintptr_t>(step.number)));
        break;
      case StepKind::kSetErr: {
        // System.setErr(new PrintStream(new FileOutputStream(FILE))).
        Object* file = NewObjectOf(Kind::kFileStream, ClassNamedLocked("java/io/FileOutputStream"));
        // A file that cannot be opened leaves FileNotFoundException pending and ends the script.
        if (!OpenFileStream(thread, file, NewStringObject(FromUtf8(step.word)), false)) return;
        Object* print = NewObjectOf(Kind::kPrintStream, ClassNamedLocked("java/io/PrintStream"));
        print->target = file;
        Trace("System.setErr " + Quoted(step.word));
        // The new stream serves every later err step, on any thread.
        std::lock_guard<std::mutex> hold(theVm.lock);
        theVm.err = print;
        break;
      }
      case StepKind::kVfprintfRepeat:
        // Lines are numbered from 1: text "x" with number 3 prints "x 1", "x 2", "x 3".
        for (long i = 1; i <= step.number; ++i) VmPrint("%s %ld\n", step.text.c_str(), i);
        break;
      case StepKind::kRefuseExit:
        InstallExitRefusal(thread, type, step.line, step.text);
        // Under -Djava.security.manager=disallow the install throws, and that ends the script.
        if (thread.pending != nullptr) return;
        break;
      case StepKind::kUnloadGate: {
        // The last unload-gate step wins; DllMain reads it when the library is freed.
        std::lock_guard<std::mutex> hold(unloadGateLock);
        unloadGate = step.word;
        break;
      }
    }
  }
}

// ---------------------------------------------------------------- calls

// Arguments of a call, read by the method's signature from either a va_list
// or a jvalue array.
std::vector<jvalue> ReadArguments(const std::string& signature, va_list* list, const jvalue* array) {
  std::vector<jvalue> values;
  // Parsing starts after '(' and stops at ')'; each pass takes one parameter type.
  std::size_t i = 1;
  while (i < signature.size() && signature[i] != ')') {
    char c = signature[i];
    jvalue value{};
    bool isReference = c == 'L' || c == '[';
    while (signature[i] == '[') ++i;
    // Array dimensions are skipped and a class type runs to its ';'. For (I[Ljava/lang/String;Z)V
    // the values read are an int, a reference and a boolean.
    if (signature[i] == 'L') i = signature.find(';', i);
    ++i;
    if (array != nullptr) {
      // A jvalue array already holds one jvalue per parameter, in order.
      value = array[values.size()];
    } else if (isReference) {
      // Both class and array parameters are read as jobject.
      value.l = va_arg(*list, jobject);
    } else if (c == 'J') {
      value.j = va_arg(*list, jlong);
    } else if (c == 'F' || c == 'D') {
      // Through varargs both float and double arrive as double, so a float parameter lands in d,
      // not f.
      value.d = va_arg(*list, double);
    } else {
      value.i = va_arg(*list, int);  // Z, B, C, S, I are promoted to int
    }
    values.push_back(value);
  }
  return values;
}

bool OpenFileStream(ThreadState& thread, Object* stream, Object* path, bool append) {
  if (path == nullptr) {
    SetPending(thread, NewThrowable("java/lang/NullPointerException", "", false));
    return false;
  }
  std::wstring wide = Wide(path->text);
  // As the Java runtime opens it: shared for reading and writing, emptied
  // unless appending. Pipes open the same way.
  HANDLE file = CreateFileW(wide.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Taken right after the call, before Trace can change it.
  DWORD error = GetLastError();
  Trace("FileOutputStream " + Quoted(ToUtf8(path->text)) + " append=" + (append ? "1" : "0") +
        (file == INVALID_HANDLE_VALUE ? " failed " + std::to_string(error) : std::string(" opened")));
  if (file == INVALID_HANDLE_VALUE) {
    wchar_t reason[512] = L"";
    // The system's text for the error; when none is found the buffer stays empty.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   reason, 512, nullptr);
    std::u16string text(reinterpret_cast<const char16_t*>(reason));
    // Trailing CR, LF and full stops are cut, so the message takes Java's form "path (reason)".
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u'.'))
      text.pop_back();
    SetPending(thread, NewThrowable("java/io/FileNotFoundException",
                                    ToUtf8(path->text) + " (" + ToUtf8(text) + ")", true));
    return false;
  }
  // The handle stays open for the life of the process.
  stream->file = file;
  stream->name = ToUtf8(path->text);
  return true;
}

// Runs a method; the result is an object reference or null.
jobject Invoke(ThreadState& thread, Method* method, Object* target, const std::vector<jvalue>& a) {
  // Reads argument i as a reference, or null when the call supplied fewer.
  auto object = [&](std::size_t i) { return i < a.size() ? Obj(a[i].l) : nullptr; };
  switch (method->id) {
    case Method::kScriptMain: {
      Object* arguments = object(0);
      RunScript(thread, method, arguments);
      return nullptr;
    }
    case Method::kObjectInit:
      return nullptr;
    case Method::kSystemSetOut:
    case Method::kSystemSetErr: {
      Object* stream = object(0);
      bool isOut = method->id == Method::kSystemSetOut;
      Trace(std::string("System.") + (isOut ? "setOut" : "setErr") + " " +
            (stream && stream->target ? Quoted(stream->target->name) : std::string("null")));
      std::lock_guard<std::mutex> hold(theVm.lock);
      (isOut ? theVm.out : theVm.err) = stream;
      return nullptr;
    }
    case Method::kSystemSetProperty:
    case Method::kSystemGetProperty: {
      Object* key = object(0);
      if (key == nullptr) {
        SetPending(thread, NewThrowable("java/lang/NullPointerException", "key can't be null", true));
        return nullptr;
      }
      // Both methods check the key alike: null throws NullPointerException and empty throws
      // IllegalArgumentException.
      if (key->text.empty()) {
        SetPending(thread, NewThrowable("java/lang/IllegalArgumentException", "key can't be empty", true));
        return nullptr;
      }
      Object* value = object(1);
      if (method->id == Method::kSystemSetProperty && value == nullptr) {
        SetPending(thread, NewThrowable("java/lang/NullPointerException", "", false));
        return nullptr;
      }
      // Both methods return the value held before the call, or null when the key had none.
      std::lock_guard<std::mutex> hold(theVm.lock);
      auto found = theVm.properties.find(key->text);
      Object* previous = nullptr;
      std::u16string previousText;
      bool hadPrevious = found != theVm.properties.end();
      if (hadPrevious) previousText = found->second;
      if (method->id == Method::kSystemSetProperty) {
        Trace("System.setProperty " + Quoted(ToUtf8(key->text)) + " " + Quoted(ToUtf8(value->text)));
        theVm.properties[key->text] = value->text;
      } else {
        Trace("System.getProperty " + Quoted(ToUtf8(key->text)));
      }
      if (hadPrevious) {
        // Uses ClassNamed, not NewStringObject, because the lock is already held here.
        previous = NewObjectOf(Kind::kString, ClassNamed("java/lang/String"));
        previous->text = previousText;
      }
      return Ref(previous);
    }
    case Method::kSystemExit:
      // A call with no argument exits with 0.
      if (RefuseExit(thread, a.empty() ? 0 : a[0].i)) return nullptr;
      SystemExit(a.empty() ? 0 : a[0].i);
    case Method::kFileStreamInit:
    case Method::kFileStreamInitAppend:
      OpenFileStream(thread, target, object(0),
                     method->id == Method::kFileStreamInitAppend && a.size() > 1 && a[1].z);
      return nullptr;
    case Method::kPrintStreamInit:
    case Method::kPrintStreamInitFlush: {
      Object* stream = object(0);
      if (stream == nullptr) {
        SetPending(thread, NewThrowable("java/lang/NullPointerException", "", false));
        return nullptr;
      }
      // A PrintStream keeps its underlying stream in target, and writes then go to that stream's
      // file handle.
      target->target = stream;
      Trace(std::string("PrintStream over the FileOutputStream") +
            (method->id == Method::kPrintStreamInitFlush && a.size() > 1 && a[1].z ? " autoflush" : ""));
      return nullptr;
    }
    case Method::kPrintStreamPrintln: {
      Object* text = object(0);
      PrintLine(target, text ? ToUtf8(text->text) : "null");
      return nullptr;
    }
    case Method::kPrintStreamFlush:
      // Nothing is buffered, so flush has nothing to do.
      return nullptr;
    case Method::kModuleLayerBoot:
      // Each call makes a new ModuleLayer object; the layer holds no state of its own.
      return Ref(NewObjectOf(Kind::kPlain, ClassNamedLocked("java/lang/ModuleLayer")));
    case Method::kModuleLayerFindModule: {
      Object* name = object(0);
      if (name == nullptr) {
        SetPending(thread, NewThrowable("java/lang/NullPointerException", "", false));
        return nullptr;
      }
      Object* optional = NewObjectOf(Kind::kPlain, ClassNamedLocked("java/util/Optional"));
      // Only the root module is found; any other name, or no root module, gives an empty Optional.
      if (theVm.rootModule.empty() || ToUtf8(name->text) != theVm.rootModule) return Ref(optional);
      Object* module = NewObjectOf(Kind::kPlain, ClassNamedLocked("java/lang/Module"));
      module->held = NewObjectOf(Kind::kPlain, ClassNamedLocked("java/lang/module/ModuleDescriptor"));
      // The descriptor holds the main class as a String, or nothing when the module declares none.
      if (!theVm.rootModuleMainClass.empty()) module->held->held = NewStringObject(FromUtf8(theVm.rootModuleMainClass));
      optional->held = module;
      return Ref(optional);
    }
    case Method::kOptionalOrElse:
      // Returns the held value, or the argument when the Optional is empty.
      return Ref(target->held != nullptr ? target->held : object(0));
    case Method::kModuleGetDescriptor:
      return Ref(target->held);
    case Method::kDescriptorMainClass: {
      Object* optional = NewObjectOf(Kind::kPlain, ClassNamedLocked("java/util/Optional"));
      optional->held = target->held;
      return Ref(optional);
    }
  }
  return nullptr;
}

// Name, signature and static-ness must all match; the first match wins.
Method* FindMethod(Object* type, const char* name, const char* signature, bool isStatic) {
  if (type == nullptr || name == nullptr || signature == nullptr) return nullptr;
  for (Method* m : type->methods)
    if (m->name == name && m->signature == signature && m->isStatic == isStatic) return m;
  return nullptr;
}

std::string MethodText(Method* method) {
  return method ? Dotted(method->owner->name) + "." + method->name + method->signature : "null";
}

jobject Call(JNIEnv* env, jobject target, jmethodID id, va_list* list, const jvalue* array,
             const char* how) {
  ThreadState& thread = StateOf(env);
  Method* method = Meth(id);
  Trace(std::string(how) + " " + MethodText(method));
  // An unknown method id returns null with no exception pending.
  if (method == nullptr) return nullptr;
  auto arguments = ReadArguments(method->signature, list, array);
  Object* object = Obj(target);
  // An instance method needs a non-class target; otherwise the call does nothing and returns null.
  if (!method->isStatic && (object == nullptr || object->kind == Kind::kClass)) return nullptr;
  return Invoke(thread, method, object, arguments);
}

// ---------------------------------------------------------------- JNIEnv

jint JNICALL GetVersion(JNIEnv*) { return JNI_VERSION_10; }

jclass JNICALL FindClass(JNIEnv* env, const char* name) {
  ThreadState& thread = StateOf(env);
  // The name comes in modified UTF-8; classes are kept by their UTF-8 names.
  std::string given = name ? name : "";
  std::optional<std::u16string> decoded = FromModifiedUtf8(given);
  // A name that does not decode is traced as given and never looked up.
  std::string text = decoded ? ToUtf8(*decoded) : given;
  Object* type = decoded ? ClassNamedLocked(text) : nullptr;
  Trace("FindClass " + text + (type ? " found" : " not found") +
        (type && !type->scriptUnreadable.empty() ? " (its script cannot be read: " + type->scriptUnreadable + ")"
                                                 : std::string()));
  if (type == nullptr) {
    // A missing class becomes NoClassDefFoundError with the slash name, caused by
    // ClassNotFoundException with the dotted name.
    Object* error = NewThrowable("java/lang/NoClassDefFoundError", text, true);
    error->cause = NewThrowable("java/lang/ClassNotFoundException", Dotted(text), true);
    SetPending(thread, error);
    return nullptr;
  }
  return reinterpret_cast<jclass>(type);
}

jint JNICALL Throw(JNIEnv* env, jthrowable throwable) {
  ThreadState& thread = StateOf(env);
  Trace("Throw");
  // A null throwable is refused, and any pending exception stays as it was.
  if (throwable == nullptr) return JNI_ERR;
  SetPending(thread, Obj(throwable));
  return JNI_OK;
}

jint JNICALL ThrowNew(JNIEnv* env, jclass type, const char* message) {
  ThreadState& thread = StateOf(env);
  Trace("ThrowNew");
  if (type == nullptr) return JNI_ERR;
  // The pending object is a new throwable carrying the class's name, not one made through its
  // constructor; a null message means no message.
  SetPending(thread, NewThrowable(Obj(type)->name, message ? message : "", message != nullptr));
  return JNI_OK;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv* env) {
  return reinterpret_cast<jthrowable>(StateOf(env).pending);
}

void JNICALL ExceptionDescribe(JNIEnv* env) {
  ThreadState& thread = StateOf(env);
  Object* pending = thread.pending;
  Trace("ExceptionDescribe " + (pending ? DescribeThrowable(pending) : std::string("(none)")));
  if (pending == nullptr) return;
  thread.pending = nullptr;  // describing clears it, as in a real runtime
  // A thread being killed is described with nothing at all.
  if (pending->name == "java/lang/ThreadDeath") return;
  DescribeException(thread, pending);
}

void JNICALL ExceptionClear(JNIEnv* env) {
  ThreadState& thread = StateOf(env);
  Trace(std::string("ExceptionClear") + (thread.pending ? "" : " (none)"));
  thread.pending = nullptr;
}

jboolean JNICALL ExceptionCheck(JNIEnv* env) {
  return StateOf(env).pending != nullptr ? JNI_TRUE : JNI_FALSE;
}

void JNICALL FatalError(JNIEnv* env, const char* message) {
  ThreadState& thread = StateOf(env);
  Trace(std::string("FatalError ") + (message ? message : ""));
  // The message goes through the vfprintf hook if one was given, then down the abort path; this
  // never returns.
  VmPrint("FATAL ERROR in native method: %s\n", message ? message : "");
  (void)thread;
  VmAbort(false);
}

// Reference management does nothing: objects are never freed, so local and global references are
// the same pointers.
jint JNICALL PushLocalFrame(JNIEnv*, jint) { return JNI_OK; }
jobject JNICALL PopLocalFrame(JNIEnv*, jobject result) { return result; }
jobject JNICALL NewGlobalRef(JNIEnv*, jobject object) { return object; }
void JNICALL DeleteGlobalRef(JNIEnv*, jobject) {}
void JNICALL DeleteLocalRef(JNIEnv*, jobject) {}
jboolean JNICALL IsSameObject(JNIEnv*, jobject a, jobject b) { return a == b; }
jobject JNICALL NewLocalRef(JNIEnv*, jobject object) { return object; }
jint JNICALL EnsureLocalCapacity(JNIEnv*, jint) { return JNI_OK; }

jclass JNICALL GetObjectClass(JNIEnv* env, jobject object) {
  StateOf(env);
  Object* o = Obj(object);
  if (o == nullptr) return nullptr;
  // Throwables and class objects hold no type, so their classes are found by name here.
  if (o->kind == Kind::kThrowable) return reinterpret_cast<jclass>(ClassNamedLocked(o->name));
  if (o->kind == Kind::kClass) return reinterpret_cast<jclass>(ClassNamedLocked("java/lang/Class"));
  return reinterpret_cast<jclass>(o->type);
}

// A static NAME(String[]) of a class from the class path whose script
// "Class.NAME.script" lies beside its class file, added when first looked up.
Method* FindScriptMethod(Object* owner, const char* name, const char* signature, bool isStatic) {
  // main is left out because ClassNamed already made it from Name.script. Only static
  // ([Ljava/lang/String;)V methods of class path classes qualify.
  if (owner == nullptr || !owner->fromClassPath || !isStatic || name == nullptr || signature == nullptr ||
      std::strcmp(signature, "([Ljava/lang/String;)V") != 0 || std::strcmp(name, "main") == 0)
    return nullptr;
  std::lock_guard<std::mutex> hold(theVm.lock);
  std::string unreadable;
  // Read under theVm.lock. The method is then cached on its class, so a second lookup finds it
  // through FindMethod.
  auto script = theVm.classPath.Read(owner->name + "." + name + ".script", &unreadable);
  if (!script) return nullptr;
  auto* method = new Method{Method::kScriptMain, owner, name, signature, true, *script};
  owner->methods.push_back(method);
  return method;
}

jmethodID LookUpMethod(JNIEnv* env, jclass type, const char* name, const char* signature,
                       bool isStatic) {
  ThreadState& thread = StateOf(env);
  Object* owner = Obj(type);
  Method* method = FindMethod(owner, name, signature, isStatic);
  if (method == nullptr) method = FindScriptMethod(owner, name, signature, isStatic);
  std::string text = (owner ? Dotted(owner->name) : std::string("null")) + "." + (name ? name : "") +
                     (signature ? signature : "");
  Trace(std::string(isStatic ? "GetStaticMethodID " : "GetMethodID ") + text +
        (method ? " found" : " not found"));
  if (method == nullptr) {
    // The message a real runtime gives: "static Lpkg/Name;.method(sig)".
    std::string message = std::string(isStatic ? "static " : "") + "L" +
                          (owner ? owner->name : std::string()) + ";." + (name ? name : "") +
                          (signature ? signature : "");
    SetPending(thread, NewThrowable("java/lang/NoSuchMethodError", message, true));
  }
  // Null when not found, with NoSuchMethodError pending.
  return MethodRef(method);
}

jmethodID JNICALL GetMethodID(JNIEnv* env, jclass type, const char* name, const char* signature) {
  return LookUpMethod(env, type, name, signature, false);
}
jmethodID JNICALL GetStaticMethodID(JNIEnv* env, jclass type, const char* name,
                                    const char* signature) {
  return LookUpMethod(env, type, name, signature, true);
}

jobject NewObjectFrom(JNIEnv* env, jclass type, jmethodID id, va_list* list, const jvalue* array) {
  ThreadState& thread = StateOf(env);
  Object* owner = Obj(type);
  Method* constructor = Meth(id);
  Trace("NewObject " + MethodText(constructor));
  // A null class, an unknown id or a method that is not a constructor returns null with nothing
  // pending.
  if (owner == nullptr || constructor == nullptr || constructor->name != "<init>") return nullptr;
  // Only these two classes get kinds whose fields their constructors fill; any other class makes a
  // plain object.
  Kind kind = owner->name == "java/io/FileOutputStream" ? Kind::kFileStream
              : owner->name == "java/io/PrintStream"    ? Kind::kPrintStream
                                                        : Kind::kPlain;
  Object* object = NewObjectOf(kind, owner);
  auto arguments = ReadArguments(constructor->signature, list, array);
  Invoke(thread, constructor, object, arguments);
  // When the constructor throws, the caller gets null rather than the half-made object.
  if (thread.pending != nullptr) return nullptr;
  return Ref(object);
}

jobject NewObjectVariadic(JNIEnv* env, jclass type, jmethodID id, ...) {
  va_list list;
  va_start(list, id);
  jobject result = NewObjectFrom(env, type, id, &list, nullptr);
  va_end(list);
  return result;
}
jobject JNICALL NewObjectV(JNIEnv* env, jclass type, jmethodID id, va_list list) {
  va_list copy;
  // Reads from a copy, so the caller's va_list is left as it was.
  va_copy(copy, list);
  jobject result = NewObjectFrom(env, type, id, &copy, nullptr);
  va_end(copy);
  return result;
}
jobject JNICALL NewObjectA(JNIEnv* env, jclass type, jmethodID id, const jvalue* values) {
  return NewObjectFrom(env, type, id, nullptr, values);
}

// Each family gets the three JNI forms (variadic, va_list and jvalue array), all routed through
// Call. The How text records in the trace which form was used, and the void forms drop the result.
#define VT_CALL_FAMILY(Name, Result, Target, How, Convert)                              \
  Result Name(JNIEnv* env, Target target, jmethodID id, ...) {                          \
    va_list list;                                                                       \
    va_start(list, id);                                                                 \
    jobject r = Call(env, target, id, &list, nullptr, How);                             \
    va_end(list);                                                                       \
    Convert;                                                                            \
  }                                                                                     \
  Result JNICALL Name##V(JNIEnv* env, Target target, jmethodID id, va_list list) {      \
    va_list copy;                                                                       \
    va_copy(copy, list);                                                                \
    jobject r = Call(env, target, id, &copy, nullptr, How "V");                         \
    va_end(copy);                                                                       \
    Convert;                                                                            \
  }                                                                                     \
  Result JNICALL Name##A(JNIEnv* env, Target target, jmethodID id, const jvalue* args) { \
    jobject r = Call(env, target, id, nullptr, args, How "A");                          \
    Convert;                                                                            \
  }

VT_CALL_FAMILY(CallObjectMethod, jobject, jobject, "CallObjectMethod", return r)
VT_CALL_FAMILY(CallVoidMethod, void, jobject, "CallVoidMethod", (void)r)
VT_CALL_FAMILY(CallStaticObjectMethod, jobject, jclass, "CallStaticObjectMethod", return r)
VT_CALL_FAMILY(CallStaticVoidMethod, void, jclass, "CallStaticVoidMethod", (void)r)
#undef VT_CALL_FAMILY

jstring JNICALL NewString(JNIEnv* env, const jchar* units, jsize length) {
  StateOf(env);
  // A negative length is taken as zero.
  std::u16string text(units, units + (length > 0 ? length : 0));
  Trace("NewString " + Quoted(ToUtf8(text)));
  return reinterpret_cast<jstring>(NewStringObject(text));
}

jstring JNICALL NewStringUTF(JNIEnv* env, const char* bytes) {
  StateOf(env);
  // A null pointer returns null with no exception pending.
  if (bytes == nullptr) return nullptr;
  std::u16string text = FromUtf8(bytes);
  Trace("NewStringUTF " + Quoted(ToUtf8(text)));
  return reinterpret_cast<jstring>(NewStringObject(text));
}

jsize JNICALL GetStringLength(JNIEnv*, jstring text) {
  // Counts UTF-16 units, so a character past U+FFFF counts as two.
  return text ? static_cast<jsize>(Obj(text)->text.size()) : 0;
}

const jchar* JNICALL GetStringChars(JNIEnv*, jstring text, jboolean* isCopy) {
  // Always a fresh zero-terminated copy, which ReleaseStringChars frees with delete[].
  if (isCopy) *isCopy = JNI_TRUE;
  const std::u16string& units = Obj(text)->text;
  auto* copy = new jchar[units.size() + 1];
  units.copy(copy, units.size());
  copy[units.size()] = 0;
  return copy;
}
void JNICALL ReleaseStringChars(JNIEnv*, jstring, const jchar* units) { delete[] units; }

jsize JNICALL GetStringUTFLength(JNIEnv*, jstring text) {
  // The modified UTF-8 byte count: U+0000 counts two bytes, and a character past U+FFFF counts
  // six.
  return static_cast<jsize>(ToModifiedUtf8(Obj(text)->text).size());
}
const char* JNICALL GetStringUTFChars(JNIEnv*, jstring text, jboolean* isCopy) {
  if (isCopy) *isCopy = JNI_TRUE;
  std::string bytes = ToModifiedUtf8(Obj(text)->text);
  auto* copy = new char[bytes.size() + 1];
  bytes.copy(copy, bytes.size());
  copy[bytes.size()] = '\0';
  return copy;
}
void JNICALL ReleaseStringUTFChars(JNIEnv*, jstring, const char* bytes) { delete[] bytes; }

void JNICALL GetStringRegion(JNIEnv*, jstring text, jsize start, jsize length, jchar* units) {
  // Copies up to length units from start, with no terminating zero.
  Obj(text)->text.copy(units, static_cast<std::size_t>(length), static_cast<std::size_t>(start));
}
void JNICALL GetStringUTFRegion(JNIEnv*, jstring text, jsize start, jsize length, char* bytes) {
  // Converts the units from start and writes their modified UTF-8 plus a terminating zero, which
  // the caller's buffer must have room for.
  std::string part = ToModifiedUtf8(
      Obj(text)->text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
  part.copy(bytes, part.size());
  bytes[part.size()] = '\0';
}

jsize JNICALL GetArrayLength(JNIEnv*, jarray array) {
  // A null array has length 0.
  return array ? static_cast<jsize>(Obj(array)->items.size()) : 0;
}

jobjectArray JNICALL NewObjectArray(JNIEnv* env, jsize length, jclass elementType, jobject initial) {
  ThreadState& thread = StateOf(env);
  Object* element = Obj(elementType);
  Trace("NewObjectArray " + std::to_string(length) + " " +
        (element ? Dotted(element->name) : std::string("null")));
  if (length < 0) {
    SetPending(thread, NewThrowable("java/lang/NegativeArraySizeException", std::to_string(length), true));
    return nullptr;
  }
  if (element == nullptr) return nullptr;
  Object* array = NewObjectOf(Kind::kArray, ClassNamedLocked("[L" + element->name + ";"));
  // The element class is kept in target.
  array->target = element;
  // Every slot starts as the initial element, which may be null.
  array->items.assign(static_cast<std::size_t>(length), Obj(initial));
  return reinterpret_cast<jobjectArray>(array);
}

jobject JNICALL GetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index) {
  ThreadState& thread = StateOf(env);
  Object* a = Obj(array);
  // A null array, or an index outside 0 to length-1, throws ArrayIndexOutOfBoundsException and
  // returns null.
  if (a == nullptr || index < 0 || static_cast<std::size_t>(index) >= a->items.size()) {
    SetPending(thread, NewThrowable("java/lang/ArrayIndexOutOfBoundsException",
                                    "Index " + std::to_string(index) + " out of bounds", true));
    return nullptr;
  }
  return Ref(a->items[static_cast<std::size_t>(index)]);
}

void JNICALL SetObjectArrayElement(JNIEnv* env, jobjectArray array, jsize index, jobject value) {
  ThreadState& thread = StateOf(env);
  Object* a = Obj(array);
  Trace("SetObjectArrayElement " + std::to_string(index) +
        (value && Obj(value)->kind == Kind::kString ? " " + Quoted(ToUtf8(Obj(value)->text))
                                                    : std::string()));
  if (a == nullptr || index < 0 || static_cast<std::size_t>(index) >= a->items.size()) {
    SetPending(thread, NewThrowable("java/lang/ArrayIndexOutOfBoundsException",
                                    "Index " + std::to_string(index) + " out of bounds for length " +
                                        std::to_string(a ? a->items.size() : 0),
                                    true));
    return;
  }
  a->items[static_cast<std::size_t>(index)] = Obj(value);
}

jint JNICALL GetJavaVM(JNIEnv*, JavaVM** vm) {
  *vm = &theVm.vm;
  return JNI_OK;
}

jobjectRefType JNICALL GetObjectRefType(JNIEnv*, jobject object) {
  // Every non-null reference reports as local, since the runtime has one kind of reference.
  return object ? JNILocalRefType : JNIInvalidRefType;
}

// Functions a launcher has no business calling: the call is reported and the
// process ends, so that a test sees at once what is missing.
const char* const kNativeSlotNames[] = {
#define VT_NATIVE_SLOT(name, index) #name,
#define VT_INVOKE_SLOT(name, index)
#include "tests/runtime/jni_slots.inc"
#undef VT_NATIVE_SLOT
#undef VT_INVOKE_SLOT
};
// One name per slot, taken from jni_slots.inc; the static_assert in MakeNativeTable checks that
// this count matches the table's size.
constexpr int kNativeSlotCount = sizeof(kNativeSlotNames) / sizeof(kNativeSlotNames[0]);

template <int Index>
void JNICALL Unsupported() {
  // Each slot gets its own instantiation, so the index, and through it the name, is known with no
  // argument.
  std::string text = std::string("unsupported JNI function ") + kNativeSlotNames[Index];
  Trace(text);
  VmPrint("%s\n", text.c_str());
  EndProcess(0xC0DE0001);
}

// The fold expression stores Unsupported<0>, Unsupported<1> and so on into the slots, in order.
template <int... Index>
void FillUnsupported(void** slots, std::integer_sequence<int, Index...>) {
  ((slots[Index] = reinterpret_cast<void*>(&Unsupported<Index>)), ...);
}

JNINativeInterface_ MakeNativeTable() {
  JNINativeInterface_ table;
  static_assert(sizeof(JNINativeInterface_) == kNativeSlotCount * sizeof(void*));
  // Every slot first points at its own stub; the assignments below then replace the functions this
  // runtime implements.
  FillUnsupported(reinterpret_cast<void**>(&table), std::make_integer_sequence<int, kNativeSlotCount>());
  // The four reserved slots stay null, as JNI expects.
  table.reserved0 = table.reserved1 = table.reserved2 = table.reserved3 = nullptr;
  table.GetVersion = GetVersion;
  table.FindClass = FindClass;
  table.Throw = Throw;
  table.ThrowNew = ThrowNew;
  table.ExceptionOccurred = ExceptionOccurred;
  table.ExceptionDescribe = ExceptionDescribe;
  table.ExceptionClear = ExceptionClear;
  table.FatalError = FatalError;
  table.PushLocalFrame = PushLocalFrame;
  table.PopLocalFrame = PopLocalFrame;
  table.NewGlobalRef = NewGlobalRef;
  table.DeleteGlobalRef = DeleteGlobalRef;
  table.DeleteLocalRef = DeleteLocalRef;
  table.IsSameObject = IsSameObject;
  table.NewLocalRef = NewLocalRef;
  table.EnsureLocalCapacity = EnsureLocalCapacity;
  table.NewObject = NewObjectVariadic;
  table.NewObjectV = NewObjectV;
  table.NewObjectA = NewObjectA;
  table.GetObjectClass = GetObjectClass;
  table.GetMethodID = GetMethodID;
  table.CallObjectMethod = CallObjectMethod;
  table.CallObjectMethodV = CallObjectMethodV;
  table.CallObjectMethodA = CallObjectMethodA;
  table.CallVoidMethod = CallVoidMethod;
  table.CallVoidMethodV = CallVoidMethodV;
  table.CallVoidMethodA = CallVoidMethodA;
  table.GetStaticMethodID = GetStaticMethodID;
  table.CallStaticObjectMethod = CallStaticObjectMethod;
  table.CallStaticObjectMethodV = CallStaticObjectMethodV;
  table.CallStaticObjectMethodA = CallStaticObjectMethodA;
  table.CallStaticVoidMethod = CallStaticVoidMethod;
  table.CallStaticVoidMethodV = CallStaticVoidMethodV;
  table.CallStaticVoidMethodA = CallStaticVoidMethodA;
  table.NewString = NewString;
  table.GetStringLength = GetStringLength;
  table.GetStringChars = GetStringChars;
  table.ReleaseStringChars = ReleaseStringChars;
  table.NewStringUTF = NewStringUTF;
  table.GetStringUTFLength = GetStringUTFLength;
  table.GetStringUTFChars = GetStringUTFChars;
  table.ReleaseStringUTFChars = ReleaseStringUTFChars;
  table.GetStringRegion = GetStringRegion;
  table.GetStringUTFRegion = GetStringUTFRegion;
  table.GetArrayLength = GetArrayLength;
  table.NewObjectArray = NewObjectArray;
  table.GetObjectArrayElement = GetObjectArrayElement;
  table.SetObjectArrayElement = SetObjectArrayElement;
  table.GetJavaVM = GetJavaVM;
  table.ExceptionCheck = ExceptionCheck;
  table.GetObjectRefType = GetObjectRefType;
  return table;
}

// Built once at load; every thread's JNIEnv points at this same table.
const JNINativeInterface_ nativeTable = MakeNativeTable();

// ---------------------------------------------------------------- JavaVM

void AttachAs(const std::string& name, bool daemon) {
  // Only non-daemon attaches count toward what DestroyJavaVM waits for.
  if (!daemon) ++attachedThreads;
  CurrentThread().env.functions = &nativeTable;
  CurrentThread().name = name;
  CurrentThread().attached = true;
  CurrentThread().daemon = daemon;
}

jint Attach(JavaVM*, void** env, void* arguments, bool daemon) {
  // Before creation, and after DestroyJavaVM, attaching fails.
  if (!theVm.created) return JNI_ERR;
  auto* attach = static_cast<JavaVMAttachArgs*>(arguments);
  // A thread already attached gets its env back whatever name or version it passes now, and its
  // daemon flag does not change.
  if (CurrentThread().attached) {
    *env = &CurrentThread().env;
    Trace("AttachCurrentThread already attached as " + Quoted(CurrentThread().name));
    return JNI_OK;
  }
  std::string name;
  if (attach != nullptr && attach->name != nullptr) {
    // A given name is passed through UTF-16 and back, the same conversion used for text elsewhere.
    name = ToUtf8(FromUtf8(attach->name));
  } else {
    std::lock_guard<std::mutex> hold(theVm.lock);
    name = "Thread-" + std::to_string(theVm.threadCounter++);
  }
  char version[16];
  // Traced as eight hex digits: JNI_VERSION_1_8 appears as 0x00010008.
  std::snprintf(version, sizeof version, "0x%08lx",
                static_cast<unsigned long>(attach ? attach->version : 0));
  Trace(std::string(daemon ? "AttachCurrentThreadAsDaemon" : "AttachCurrentThread") +
        " name=" + Quoted(name) + " version=" + (attach ? version : "(no arguments)"));
  // A null argument block is allowed, but a given version must be one of the six that
  // JNI_CreateJavaVM accepts.
  if (attach != nullptr && attach->version != JNI_VERSION_1_2 && attach->version != JNI_VERSION_1_4 &&
      attach->version != JNI_VERSION_1_6 && attach->version != JNI_VERSION_1_8 &&
      attach->version != JNI_VERSION_9 && attach->version != JNI_VERSION_10) {
    Trace("AttachCurrentThread refused: version");
    return JNI_EVERSION;
  }
  AttachAs(name, daemon);
  *env = &CurrentThread().env;
  return JNI_OK;
}

jint JNICALL AttachCurrentThread(JavaVM* vm, void** env, void* arguments) {
  return Attach(vm, env, arguments, false);
}
jint JNICALL AttachCurrentThreadAsDaemon(JavaVM* vm, void** env, void* arguments) {
  return Attach(vm, env, arguments, true);
}

jint JNICALL DetachCurrentThread(JavaVM*) {
  Trace("DetachCurrentThread " + (CurrentThread().attached ? Quoted(CurrentThread().name)
                                                         : std::string("(not attached)")));
  // Detaching a thread that is not attached is not an error.
  if (!CurrentThread().attached) return JNI_OK;
  // Counts down only for a non-daemon attach; detaching also drops any pending exception.
  if (!CurrentThread().daemon) --attachedThreads;
  CurrentThread().attached = false;
  CurrentThread().pending = nullptr;
  return JNI_OK;
}

jint JNICALL GetEnv(JavaVM*, void** env, jint version) {
  if (!CurrentThread().attached) {
    *env = nullptr;
    return JNI_EDETACHED;
  }
  // Any version from 1.1 up is accepted, including ones newer than GetVersion reports.
  if (version < JNI_VERSION_1_1) return JNI_EVERSION;
  *env = &CurrentThread().env;
  return JNI_OK;
}

// Waits for every non-daemon thread that the application started, as a real
// runtime does before it lets DestroyJavaVM return.
jint JNICALL DestroyJavaVM(JavaVM*) {
  // The calling thread is attached first, so attachedThreads counts it, and the wait below stops
  // at 1.
  if (!CurrentThread().attached) AttachAs("DestroyJavaVM", false);
  std::vector<HANDLE> threads;
  {
    std::lock_guard<std::mutex> hold(theVm.lock);
    // Copied under the lock and waited on after it is released, so the threads can still take the
    // lock while they are being waited on.
    threads = theVm.appThreads;
  }
  Trace("DestroyJavaVM waits for " + std::to_string(threads.size()) + " thread(s) and " +
        std::to_string(attachedThreads - 1) + " other attached thread(s)");
  for (HANDLE thread : threads) WaitForSingleObject(thread, INFINITE);
  while (attachedThreads > 1) Sleep(20);
  // created goes false but everCreated stays true, so no new VM can be made in this process.
  theVm.created = false;
  CurrentThread().attached = false;
  // This thread's own count is dropped last.
  --attachedThreads;
  Trace("DestroyJavaVM returns 0");
  return JNI_OK;
}

// The first three slots are reserved and null; the rest follow JNIInvokeInterface_ order.
const JNIInvokeInterface_ invokeTable = {
    nullptr,       nullptr,       nullptr, DestroyJavaVM, AttachCurrentThread, DetachCurrentThread,
    GetEnv,        AttachCurrentThreadAsDaemon,
};

// ---------------------------------------------------------------- options

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A size in bytes as -Xms and -Xmx take it: digits with an optional k, m, g.
bool ParseSize(const std::string& text, unsigned long long& size) {
  if (text.empty()) return false;
  std::size_t i = 0;
  size = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') size = size * 10 + (text[i++] - '0');
  if (i == 0) return false;
  if (i == text.size()) return true;
  // More than one character after the digits, as in 512mb, is refused.
  if (i + 1 != text.size()) return false;
  switch (text[i]) {
    case 'k': case 'K': size <<= 10; return true;
    case 'm': case 'M': size <<= 20; return true;
    case 'g': case 'G': size <<= 30; return true;
    case 't': case 'T': size <<= 40; return true;
  }
  return false;
}

// The -X options a real runtime accepts with no value of their own.
constexpr const char* kPlainXOptions[] = {
    "-Xint", "-Xmixed", "-Xcomp", "-Xbatch", "-Xrs", "-Xnoclassgc", "-Xcheck:jni", "-Xdebug",
    "-Xdiag", "-Xshare:auto", "-Xshare:on", "-Xshare:off", "-Xverify:none", "-Xverify:remote",
    "-Xverify:all", "-Xlog", "-Xinternalversion", "-Xprof", "-Xconcurrentio", "-Xfuture",
};
// The -X options followed directly by a value.
constexpr const char* kPrefixXOptions[] = {
    "-Xlog:", "-Xloggc:", "-Xbootclasspath/a:", "-Xbootclasspath/p:", "-Xrun", "-Xmaxjitcodesize",
};
// A few -XX names tests may pass; a real runtime knows hundreds, and refuses
// the rest like this one does.
constexpr const char* kKnownXXNames[] = {
    "UseSerialGC", "UseG1GC", "UseParallelGC", "HeapDumpOnOutOfMemoryError", "MaxRAMPercentage",
    "InitialRAMPercentage", "MaxMetaspaceSize", "ThreadStackSize", "UnlockDiagnosticVMOptions",
    "ErrorFile", "HeapDumpPath", "+DisableAttachMechanism", "DisableAttachMechanism",
};

// Options that came with Java 9's modules; Java 8 refuses them as unknown.
constexpr const char* kJava9Prefixes[] = {
    "--add-opens=", "--add-exports=", "--add-reads=", "--add-modules=", "--enable-native-access=",
};

// kBadXX and kBadSize fail creation with JNI_EINVAL; kUnrecognized fails it with JNI_ERR unless
// ignoreUnrecognized is set.
enum class OptionVerdict { kAccepted, kUnrecognized, kBadXX, kBadSize };

struct StartOptions {
  unsigned long long initialHeap = 0;
  unsigned long long maximumHeap = 0;
  // Set from the runtime's version; a version starting "1." makes it false.
  bool java9OrLater = true;
  bool internalPropertyIgnored = false;  // a -Djdk.module.NAME the VM sets only itself
};

// The module properties that only the VM's own options set (--module-path
// sets jdk.module.path): as -D options they are ignored, with a warning.
constexpr const char* kInternalModuleProperties[] = {
    "addexports", "addreads", "addopens", "patch", "addmods", "limitmods", "path", "upgrade.path",
    "enable.native.access", "illegal.access"};

// What module-info.script (standing in for module-info.class) declares:
// "module NAME" and "main-class NAME" lines; empty when `location` (a
// directory or archive) holds no module.
struct ModuleInfo {
  std::string name;
  std::string mainClass;
};

ModuleInfo ReadModuleInfo(const std::string& location) {
  ModuleInfo info;
  // Reads module-info.script from a directory or an archive by making a one-entry class path for
  // it.
  auto script = ClassPath(location, ';').Read("module-info.script");
  if (!script) return info;
  std::size_t start = 0;
  while (start < script->size()) {
    std::size_t end = script->find('\n', start);
    std::string line = script->substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? script->size() : end + 1;
    // CRLF lines are accepted, and the last module or main-class line wins.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (StartsWith(line, "module ")) info.name = line.substr(7);
    if (StartsWith(line, "main-class ")) info.mainClass = line.substr(11);
  }
  return info;
}

// The location of the module `name` on the module path (UTF-8, ';'
// separated): an entry that is a module itself, or a directory or archive
// directly inside an entry; empty when none is.
std::string FindModule(const std::string& modulePath, const std::string& name, ModuleInfo* info) {
  std::size_t start = 0;
  while (start <= modulePath.size()) {
    std::size_t end = modulePath.find(';', start);
    std::string entry = modulePath.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // After the last entry start moves past the end so the loop stops; empty entries are skipped.
    start = end == std::string::npos ? modulePath.size() + 1 : end + 1;
    if (entry.empty()) continue;
    // The candidates are the entry itself, then each child when the entry is a directory; the
    // first whose module-info names the module wins.
    std::vector<std::string> candidates = {entry};
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WideFromUtf8(entry + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string child = ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(found.cFileName)));
        if (child != "." && child != "..") candidates.push_back(entry + "\\" + child);
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    for (const std::string& candidate : candidates) {
      *info = ReadModuleInfo(candidate);
      if (info->name == name) return candidate;
    }
  }
  return {};
}

OptionVerdict CheckOption(const JavaVMOption& option, StartOptions& start, const char*& badSize) {
  std::string text = option.optionString ? option.optionString : "";
  // The three hook options pass functions through extraInfo and are matched by exact text.
  if (text == "vfprintf") {
    theVm.vfprintfHook = reinterpret_cast<VfprintfHookFunction>(option.extraInfo);
    return OptionVerdict::kAccepted;
  }
  if (text == "exit") {
    theVm.exitHook = reinterpret_cast<ExitHookFunction>(option.extraInfo);
    return OptionVerdict::kAccepted;
  }
  if (text == "abort") {
    theVm.abortHook = reinterpret_cast<AbortHookFunction>(option.extraInfo);
    return OptionVerdict::kAccepted;
  }
  // Java 8 knows neither of the next two (kJava9Prefixes below).
  if ((StartsWith(text, "--module-path=") || StartsWith(text, "--add-opens=")) && !start.java9OrLater) {
    return OptionVerdict::kUnrecognized;
  }
  if (StartsWith(text, "--module-path=")) {
    // The value is stored as jdk.module.path, read as ANSI text like any option.
    theVm.properties[u"jdk.module.path"] = FromAnsi(text.substr(14));
    return OptionVerdict::kAccepted;
  }
  if (StartsWith(text, "--add-opens=")) {
    theVm.addOpens.push_back(text.substr(12));
    return OptionVerdict::kAccepted;
  }
  if (StartsWith(text, "-D")) {
    std::string body = text.substr(2);
    std::size_t equals = body.find('=');
    std::string name = body.substr(0, equals);
    // A reserved -Djdk.module.NAME is dropped and only flagged, for the warning printed after all
    // options are read.
    for (const char* internal : kInternalModuleProperties) {
      if (name == std::string("jdk.module.") + internal) {
        start.internalPropertyIgnored = true;
        return OptionVerdict::kAccepted;
      }
    }
    // -Dname with no '=' sets the property to the empty string.
    std::string value = equals == std::string::npos ? std::string() : body.substr(equals + 1);
    theVm.properties[FromAnsi(name)] = FromAnsi(value);
    return OptionVerdict::kAccepted;
  }
  if (text == "-verbose" || StartsWith(text, "-verbose:") || text == "-ea" || text == "-da" ||
      text == "-esa" || text == "-dsa" || StartsWith(text, "-ea:") || StartsWith(text, "-da:") ||
      text == "-enableassertions" || text == "-disableassertions" ||
      StartsWith(text, "-enableassertions:") || StartsWith(text, "-disableassertions:") ||
      text == "-enablesystemassertions" || text == "-disablesystemassertions" ||
      StartsWith(text, "-javaagent:") || StartsWith(text, "-agentlib:") ||
      StartsWith(text, "-agentpath:") || text == "-server" || text == "-client")
    return OptionVerdict::kAccepted;
  for (const char* prefix : kJava9Prefixes)
    if (StartsWith(text, prefix)) return start.java9OrLater ? OptionVerdict::kAccepted : OptionVerdict::kUnrecognized;
  for (const char* plain : kPlainXOptions)
    if (text == plain) return OptionVerdict::kAccepted;
  for (const char* prefix : kPrefixXOptions)
    if (StartsWith(text, prefix)) return OptionVerdict::kAccepted;
  struct SizeOption {
    const char* prefix;
    const char* complaint;
    unsigned long long* target;
  };
  unsigned long long ignored = 0;
  // Each complaint is the printf format of its refusal message. -Xmn and -Xss are checked, but
  // their values are kept nowhere.
  const SizeOption sizes[] = {
      {"-Xms", "Invalid initial heap size: %s\n", &start.initialHeap},
      {"-Xmx", "Invalid maximum heap size: %s\n", &start.maximumHeap},
      {"-Xmn", "Invalid maximum new generation size: %s\n", &ignored},
      {"-Xss", "Invalid thread stack size: %s\n", &ignored},
  };
  for (const SizeOption& size : sizes) {
    if (!StartsWith(text, size.prefix)) continue;
    // substr(4) drops the prefix: -Xmx2g leaves 2g for ParseSize.
    if (!ParseSize(text.substr(4), *size.target)) {
      badSize = size.complaint;
      return OptionVerdict::kBadSize;
    }
    return OptionVerdict::kAccepted;
  }
  // A -XX option is judged by its name alone: -XX:+UseG1GC and -XX:MaxRAMPercentage=50 both reduce
  // to names in the list.
  if (StartsWith(text, "-XX:")) {
    std::string name = text.substr(4);
    if (!name.empty() && (name[0] == '+' || name[0] == '-')) name = name.substr(1);
    name = name.substr(0, name.find('='));
    for (const char* known : kKnownXXNames)
      if (name == known) return OptionVerdict::kAccepted;
    return OptionVerdict::kBadXX;
  }
  // Anything else, unknown -X options included, is unrecognized.
  return OptionVerdict::kUnrecognized;
}

std::string ModuleDirectory() {
  HMODULE self = nullptr;
  // Finds the DLL that holds this function by the function's own address, without adding a
  // reference to it.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ModuleDirectory), &self);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  std::u16string text(path, path + n);
  // Everything before the last slash, the folder of this DLL.
  return ToUtf8(text.substr(0, text.find_last_of(u"\\/")));
}

// JAVA_VERSION of the release file in home, without its quotes; empty when
// there is none.
std::string ReleaseJavaVersion(const std::string& home) {
  std::FILE* file = _wfopen(WideFromUtf8(home + "\\release").c_str(), L"rb");
  if (file == nullptr) return {};
  char line[256];
  std::string version;
  // Stops at the first JAVA_VERSION line and drops quotes and line ends: JAVA_VERSION="17.0.2"
  // gives 17.0.2.
  while (version.empty() && std::fgets(line, sizeof line, file) != nullptr) {
    std::string text = line;
    if (!StartsWith(text, "JAVA_VERSION=")) continue;
    for (char c : text.substr(13)) {
      if (c != '"' && c != '\r' && c != '\n') version += c;
    }
  }
  std::fclose(file);
  return version;
}

// The properties a runtime starts with. Its version is that of the release
// file beside its bin folder, as a runtime's image names it, else 17.0.0;
// the result tells whether that is Java 9 or later.
bool SetDefaultProperties() {
  auto set = [](const char* name, const std::string& value) {
    theVm.properties[FromUtf8(name)] = FromUtf8(value);
  };
  std::string home = ModuleDirectory();
  // Two levels up from the DLL's folder: home\bin\server\jvm.dll gives home.
  for (int up = 0; up < 2; ++up) {
    std::size_t slash = home.find_last_of("\\/");
    if (slash != std::string::npos) home = home.substr(0, slash);
  }
  std::string version = ReleaseJavaVersion(home);
  if (version.empty()) version = "17.0.0";
  set("java.version", version);
  set("java.vendor", "Vantrel test runtime");
  set("java.vm.name", "Vantrel test runtime");
  set("java.home", home);
  set("os.name", "Windows");
  set("file.separator", "\\");
  set("path.separator", ";");
  set("line.separator", "\r\n");
  set("file.encoding", "Cp" + std::to_string(GetACP()));
  set("user.dir", CurrentDirectory());
  set("java.class.path", ".");
  // A version starting "1." (such as 1.8.0) means a runtime before Java 9.
  return !StartsWith(version, "1.");
}

BOOL CALLBACK TraceProcessWindow(HWND window, LPARAM) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Windows of other processes are skipped, and returning TRUE keeps the enumeration going.
  if (owner != GetCurrentProcessId()) return TRUE;
  char className[64] = {};
  char title[128] = {};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, title, sizeof title);
  Trace(std::string("window at JNI_CreateJavaVM ") + className + " " + Quoted(title) +
        (IsWindowVisible(window) ? " visible" : " hidden"));
  return TRUE;
}

// With VANTREL_TEST_JVM_TRACE_WINDOWS set, the top-level windows the process
// has when the VM is created (a launcher's splash, for one) are traced.
void TraceProcessWindows() {
  wchar_t flag[8];
  if (GetEnvironmentVariableW(L"VANTREL_TEST_JVM_TRACE_WINDOWS", flag, 8) == 0) return;
  EnumWindows(TraceProcessWindow, 0);
}

// With VANTREL_TEST_JVM_TRACE_APP_ID set, the process's explicit
// AppUserModelID when the VM is created is traced ("none" when it has none).
void TraceAppUserModelId() {
  wchar_t flag[8];
  if (GetEnvironmentVariableW(L"VANTREL_TEST_JVM_TRACE_APP_ID", flag, 8) == 0) return;
  using GetIdFunction = HRESULT(WINAPI*)(wchar_t**);
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  // Resolved at run time from shell32; when the export is missing, E_NOTIMPL is traced as unknown.
  auto get = shell == nullptr ? nullptr
                              : reinterpret_cast<GetIdFunction>(reinterpret_cast<void*>(
                                    GetProcAddress(shell, "GetCurrentProcessExplicitAppUserModelID")));
  wchar_t* id = nullptr;
  HRESULT result = get != nullptr ? get(&id) : E_NOTIMPL;
  // The text is the shell's (CoTaskMemAlloc'ed) and left to the process's end.
  if (SUCCEEDED(result) && id != nullptr) {
    Trace("app user model id at JNI_CreateJavaVM " + Quoted(ToUtf8(std::u16string(reinterpret_cast<char16_t*>(id)))));
  } else if (result == E_NOTIMPL) {
    // Wine 8 answers so whatever was set (its functions are stubs).
    Trace("app user model id at JNI_CreateJavaVM unknown");
  } else {
    Trace("app user model id at JNI_CreateJavaVM none");
  }
}

// With VANTREL_TEST_JVM_CREATE_GATE naming an event, creation waits until it
// is set (at most a minute), so that a test can act between the launcher's
// start and the VM's creation, knowing the launcher's process id.
void WaitForCreateGate() {
  wchar_t name[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"VANTREL_TEST_JVM_CREATE_GATE", name, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  // Opens or creates the named event; a gate that is never set lets creation go on after 60
  // seconds.
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, name);
  if (gate == nullptr) return;
  Trace("JNI_CreateJavaVM waits for its gate");
  WaitForSingleObject(gate, 60000);
  CloseHandle(gate);
}

jint CreateVm(JavaVM** vm, void** env, JavaVMInitArgs* args) {
  TraceProcessWindows();
  TraceAppUserModelId();
  WaitForCreateGate();
  // A second creation in the same process fails, even after DestroyJavaVM.
  if (theVm.everCreated) {
    Trace("JNI_CreateJavaVM result " + std::to_string(JNI_EEXIST));
    return JNI_EEXIST;
  }
  char header[96];
  std::snprintf(header, sizeof header, "JNI_CreateJavaVM version=0x%08lx nOptions=%ld ignoreUnrecognized=%d",
                static_cast<unsigned long>(args->version), static_cast<long>(args->nOptions),
                args->ignoreUnrecognized);
  Trace(header);
  for (jint i = 0; i < args->nOptions; ++i) {
    const JavaVMOption& option = args->options[i];
    Trace("option " + Quoted(option.optionString ? option.optionString : "(null)") +
          (option.extraInfo ? " extraInfo=set" : ""));
  }
  // Checked after the options are traced, so a refused version still shows what was passed.
  if (args->version != JNI_VERSION_1_2 && args->version != JNI_VERSION_1_4 &&
      args->version != JNI_VERSION_1_6 && args->version != JNI_VERSION_1_8 &&
      args->version != JNI_VERSION_9 && args->version != JNI_VERSION_10) {
    Trace("JNI_CreateJavaVM result " + std::to_string(JNI_EVERSION));
    return JNI_EVERSION;
  }
  StartOptions start;
  // Defaults are set before the options, so -D options override them.
  start.java9OrLater = SetDefaultProperties();
  // Options take effect in order: a hook catches what later options say.
  for (jint i = 0; i < args->nOptions; ++i) {
    const JavaVMOption& option = args->options[i];
    const char* badSize = nullptr;
    OptionVerdict verdict = CheckOption(option, start, badSize);
    if (verdict == OptionVerdict::kAccepted) continue;
    // Only unrecognized options can be ignored; bad -XX names and bad sizes always fail.
    if (verdict == OptionVerdict::kUnrecognized && args->ignoreUnrecognized) continue;
    jint result = JNI_ERR;
    if (verdict == OptionVerdict::kUnrecognized) {
      VmPrint("Unrecognized option: %s\n", option.optionString);
    } else if (verdict == OptionVerdict::kBadXX) {
      // The complaint drops -XX: and a leading + or -, so -XX:+Foo is reported as 'Foo'.
      std::string name = std::string(option.optionString).substr(4);
      if (!name.empty() && (name[0] == '+' || name[0] == '-')) name = name.substr(1);
      VmPrint("Unrecognized VM option '%s'\n", name.c_str());
      result = JNI_EINVAL;
    } else {
      // badSize is the option's printf format, filled with the whole option text.
      VmPrint(badSize, option.optionString);
      result = JNI_EINVAL;
    }
    Trace("JNI_CreateJavaVM result " + std::to_string(result));
    return result;
  }
  // Checked only when both sizes were given: -Xms2g with -Xmx1g aborts, while -Xms2g alone does
  // not.
  if (start.initialHeap != 0 && start.maximumHeap != 0 && start.initialHeap > start.maximumHeap) {
    Trace("initial heap larger than the maximum: the VM aborts");
    VmPrint("Error occurred during initialization of VM\n");
    // The message has no newline of its own; the next VmPrint supplies it, so a hook receives
    // three separate calls.
    VmPrint("Initial heap size set to a larger value than the maximum heap size");
    VmPrint("\n");
    VmAbort(true);
  }
  if (start.internalPropertyIgnored) {
    // The prefix goes through the hook and the rest straight to standard error, so with a hook the
    // two halves can land in different places.
    VmPrint("OpenJDK 64-Bit Server VM warning: ");
    VmStandardErrorPrint(
        "Ignoring system property options whose names match the '-Djdk.module.*'. names that are reserved for "
        "internal use.\n");
  }
  // The boot layer: the root module, found on the module path, lends its
  // classes to the application class loader as the class path does.
  std::string moduleClasses;
  auto rootModule = theVm.properties.find(u"jdk.module.main");
  if (rootModule != theVm.properties.end()) {
    std::string name = ToUtf8(rootModule->second);
    auto modulePath = theVm.properties.find(u"jdk.module.path");
    ModuleInfo info;
    // With no module path the search runs over an empty string and finds nothing.
    moduleClasses = FindModule(modulePath != theVm.properties.end() ? ToUtf8(modulePath->second) : "", name, &info);
    if (moduleClasses.empty()) {
      Trace("root module " + name + " not found: the VM aborts");
      // Written to the runtime's standard output handle, not to standard error.
      VmStandardErrorPrint("Error occurred during initialization of boot layer\n"
                           "java.lang.module.FindException: Module " + name + " not found\n",
                           vmStandardOutput);
      VmAbort(true);
    }
    Trace("root module " + name + " at " + moduleClasses);
    theVm.rootModule = name;
    theVm.rootModuleMainClass = info.mainClass;
  }
  auto classPath = theVm.properties.find(u"java.class.path");
  // java.class.path always exists because SetDefaultProperties sets it; the root module's location
  // is appended as one more entry.
  theVm.classPath = ClassPath(ToUtf8(classPath->second) + (moduleClasses.empty() ? "" : ";" + moduleClasses), ';');
  // Refused archives are only traced; the class path goes on without them.
  for (const std::string& refused : theVm.classPath.RefusedArchives())
    Trace("class path archive refused: " + refused);

  theVm.vm.functions = &invokeTable;
  // System.out and System.err start with no target, so each write looks up the process's current
  // standard handle.
  Object* out = NewObjectOf(Kind::kPrintStream, nullptr);
  out->standardHandle = STD_OUTPUT_HANDLE;
  Object* err = NewObjectOf(Kind::kPrintStream, nullptr);
  err->standardHandle = STD_ERROR_HANDLE;
  theVm.out = out;
  theVm.err = err;
  theVm.created = theVm.everCreated = true;
  // The creating thread becomes the attached non-daemon thread named main.
  AttachAs("main", false);
  *vm = &theVm.vm;
  *env = &CurrentThread().env;
  Trace("JNI_CreateJavaVM result 0");
  return JNI_OK;
}

}  // namespace

extern "C" {

// When VANTREL_TEST_JVM_PROBE_MUTEX names a mutex, the end of the process
// records whether some handle to it was still open: a launcher that closed
// its single-instance mutex before ending leaves it "released".
// With an unload-gate step run, FreeLibrary's unload (not the process's end)
// writes the gate's file and waits until the file is gone, at most a minute:
// the VM is destroyed by then, the library not yet unmapped. The loader lock
// is held meanwhile, so threads of the process that start now run only once
// the library is gone.
void PassUnloadGate() {
  std::string gate;
  {
    std::lock_guard<std::mutex> hold(unloadGateLock);
    // Copied under the lock, so the wait below holds no lock.
    gate = unloadGate;
  }
  if (gate.empty()) return;
  Trace("unload waits for its gate");
  // The file's presence is the signal; deleting it releases the unload.
  WriteScriptFile(gate, "unloading");
  std::wstring path = WideFromUtf8(gate);
  // Polls every 50 ms, for at most 60 seconds.
  for (int waited = 0; waited < 60000 && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; waited += 50) {
    Sleep(50);
  }
  Trace("unload passes its gate");
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // Only process detach is handled; attach and thread events pass through.
  if (reason != DLL_PROCESS_DETACH) return TRUE;
  // A null reserved means FreeLibrary is unloading the library; at process end it is non-null, and
  // the gate is skipped.
  if (reserved == nullptr) PassUnloadGate();
  wchar_t name[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"VANTREL_TEST_JVM_PROBE_MUTEX", name, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  // Opening by name succeeds only while some handle still keeps the mutex object alive.
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name);
  Trace(std::string("at exit: mutex ") + (mutex != nullptr ? "held" : "released"));
  if (mutex != nullptr) CloseHandle(mutex);
  return TRUE;
}

__declspec(dllexport) jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* args) {
  auto* initArgs = static_cast<JavaVMInitArgs*>(args);
  char line[64];
  std::snprintf(line, sizeof line, "JNI_GetDefaultJavaVMInitArgs version=0x%08lx",
                static_cast<unsigned long>(initArgs ? initArgs->version : 0));
  Trace(line);
  if (initArgs == nullptr) return JNI_ERR;
  // Only the version is checked; the argument block is not filled in.
  return initArgs->version >= JNI_VERSION_1_2 ? JNI_OK : JNI_EVERSION;
}

__declspec(dllexport) jint JNICALL JNI_CreateJavaVM(JavaVM** vm, void** env, void* args) {
  return CreateVm(vm, env, static_cast<JavaVMInitArgs*>(args));
}

__declspec(dllexport) jint JNICALL JNI_GetCreatedJavaVMs(JavaVM** vms, jsize capacity, jsize* count) {
  // Reports the VM only while it is created, so after DestroyJavaVM the count is 0.
  jsize n = theVm.created ? 1 : 0;
  Trace("JNI_GetCreatedJavaVMs " + std::to_string(n));
  if (count != nullptr) *count = n;
  // The VM is written only when the caller gave room for it.
  if (n == 1 && capacity >= 1 && vms != nullptr) vms[0] = &theVm.vm;
  return JNI_OK;
}

}  // extern "C"
