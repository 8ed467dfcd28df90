/*
 * Declares the types a launcher needs to start a Java runtime loaded as a library and call into
 * it. A runtime's CreateJavaVM export fills a JavaVM pointer and a JNIEnv pointer, using a
 * JavaVMInitArgs record that lists JavaVMOption entries. Each of those two handles is a struct
 * whose only data is a pointer to a table of function pointers, and its member functions call
 * through that table with the handle itself as first argument. Helper macros expand the repetitive
 * Call, field and array slots in a fixed kind order and are undefined right after the native
 * table. Any change to slot order or count breaks every runtime that fills these tables.
 */
#pragma once

// The Java Native Interface as the launcher and its test runtimes use it: the
// primitive and reference types, the records of the Invocation API, and the
// two function tables in their published order (every slot, reserved ones
// included, because a runtime finds each function by its index).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// JNI functions and VM option hooks use __stdcall on 32-bit Windows and the
// platform's default convention everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define JNICALL __stdcall
#else
#define JNICALL
#endif

using jboolean = std::uint8_t;
using jbyte = std::int8_t;
using jchar = char16_t;  // one UTF-16 code unit
using jshort = std::int16_t;
using jint = std::int32_t;
using jlong = std::int64_t;
using jfloat = float;
using jdouble = double;
using jsize = jint;

// Opaque reference types. The hierarchy only lets a jclass or jstring go where
// a jobject is expected; the runtime decides what a reference points to.
namespace jni_reference {
struct Object {};
struct Class : Object {};
struct Throwable : Object {};
struct String : Object {};
// Each array kind derives from Array, so a jintArray converts implicitly to jarray for
// GetArrayLength and to jobject, but never to a different array kind.
struct Array : Object {};
struct BooleanArray : Array {};
struct ByteArray : Array {};
struct CharArray : Array {};
struct ShortArray : Array {};
struct IntArray : Array {};
struct LongArray : Array {};
struct FloatArray : Array {};
struct DoubleArray : Array {};
struct ObjectArray : Array {};
// FieldId and MethodId stay incomplete and outside the Object hierarchy, so field and method IDs
// can be stored and passed but never dereferenced or mistaken for a jobject.
struct FieldId;
struct MethodId;
}  // namespace jni_reference

using jobject = jni_reference::Object*;
using jclass = jni_reference::Class*;
using jthrowable = jni_reference::Throwable*;
using jstring = jni_reference::String*;
using jarray = jni_reference::Array*;
using jbooleanArray = jni_reference::BooleanArray*;
using jbyteArray = jni_reference::ByteArray*;
using jcharArray = jni_reference::CharArray*;
using jshortArray = jni_reference::ShortArray*;
using jintArray = jni_reference::IntArray*;
using jlongArray = jni_reference::LongArray*;
using jfloatArray = jni_reference::FloatArray*;
using jdoubleArray = jni_reference::DoubleArray*;
using jobjectArray = jni_reference::ObjectArray*;
using jweak = jobject;
using jfieldID = jni_reference::FieldId*;
using jmethodID = jni_reference::MethodId*;

// One argument for the Call...A and NewObjectA forms: the caller passes an array with one jvalue
// per Java parameter and sets only the member that matches that parameter's type, for example i
// for an int and l for an object.
union jvalue {
  jboolean z;
  jbyte b;
  jchar c;
  jshort s;
  jint i;
  jlong j;
  jfloat f;
  jdouble d;
  jobject l;
};

// Returned by GetObjectRefType; the numbers are fixed because the runtime returns them across the
// library boundary.
enum jobjectRefType {
  JNIInvalidRefType = 0,
  JNILocalRefType = 1,
  JNIGlobalRefType = 2,
  JNIWeakGlobalRefType = 3,
};

inline constexpr jboolean JNI_FALSE = 0;
inline constexpr jboolean JNI_TRUE = 1;

// Results of the Invocation API and of GetEnv.
inline constexpr jint JNI_OK = 0;
// Every failure code is negative and success is zero, so a caller can test a result with != JNI_OK
// or < 0.
inline constexpr jint JNI_ERR = -1;
// Returned by GetEnv when the calling thread is not attached to the VM.
inline constexpr jint JNI_EDETACHED = -2;
inline constexpr jint JNI_EVERSION = -3;
inline constexpr jint JNI_ENOMEM = -4;
// Returned by CreateJavaVM when the process already has a VM.
inline constexpr jint JNI_EEXIST = -5;
inline constexpr jint JNI_EINVAL = -6;

// Modes of the Release<Type>ArrayElements functions.
inline constexpr jint JNI_COMMIT = 1;
// A release mode of 0 copies the elements back and frees the buffer, JNI_COMMIT copies back and
// keeps the buffer, and JNI_ABORT frees the buffer without copying back.
inline constexpr jint JNI_ABORT = 2;

// Major version in the high 16 bits, minor in the low 16: 0x00010006 is 1.6, and 0x000a0000 has
// 0x000a, that is 10, in the high half.
inline constexpr jint JNI_VERSION_1_1 = 0x00010001;
inline constexpr jint JNI_VERSION_1_2 = 0x00010002;
inline constexpr jint JNI_VERSION_1_4 = 0x00010004;
inline constexpr jint JNI_VERSION_1_6 = 0x00010006;
inline constexpr jint JNI_VERSION_1_8 = 0x00010008;
inline constexpr jint JNI_VERSION_9 = 0x00090000;
inline constexpr jint JNI_VERSION_10 = 0x000a0000;

// One entry of the array given to RegisterNatives with its count; signature is a JVM method
// descriptor such as "(Ljava/lang/String;)V", and fnPtr must be a function with the JNICALL
// convention whose parameters match that descriptor.
struct JNINativeMethod {
  char* name;
  char* signature;
  void* fnPtr;
};

// Forward declarations let the function pointer types in both tables name JNIEnv* and JavaVM*
// before the handle structs are defined.
struct JNINativeInterface_;
struct JNIInvokeInterface_;
struct JNIEnv_;
struct JavaVM_;
using JNIEnv = JNIEnv_;
using JavaVM = JavaVM_;

// The functions that take "..." have no fixed argument area to pop, so every
// compiler passes them with the caller-cleans convention even where JNICALL is
// __stdcall; they are declared without it.

// Call<Type>Method, Call<Type>MethodV, Call<Type>MethodA, in that order.
#define VT_JNI_CALL_METHODS(Prefix, Type, Result, Target)                                   \
  Result (*Prefix##Type##Method)(JNIEnv*, Target, jmethodID, ...);                          \
  Result(JNICALL* Prefix##Type##MethodV)(JNIEnv*, Target, jmethodID, va_list);              \
  Result(JNICALL* Prefix##Type##MethodA)(JNIEnv*, Target, jmethodID, const jvalue*);

// The extra jclass picks whose implementation runs, so an override in a subclass of the target
// object is not used.
#define VT_JNI_CALL_NONVIRTUAL_METHODS(Type, Result)                                        \
  Result (*CallNonvirtual##Type##Method)(JNIEnv*, jobject, jclass, jmethodID, ...);         \
  Result(JNICALL* CallNonvirtual##Type##MethodV)(JNIEnv*, jobject, jclass, jmethodID,       \
                                                  va_list);                                 \
  Result(JNICALL* CallNonvirtual##Type##MethodA)(JNIEnv*, jobject, jclass, jmethodID,       \
                                                  const jvalue*);

// The ten result kinds of the Call families, in table order.
#define VT_JNI_CALL_TABLE(Apply) \
  Apply(Object, jobject)         \
  Apply(Boolean, jboolean)       \
  Apply(Byte, jbyte)             \
  Apply(Char, jchar)             \
  Apply(Short, jshort)           \
  Apply(Int, jint)               \
  Apply(Long, jlong)             \
  Apply(Float, jfloat)           \
  Apply(Double, jdouble)         \
  Apply(Void, void)

// The nine field kinds, in table order.
#define VT_JNI_FIELD_TABLE(Apply) \
  Apply(Object, jobject)          \
  Apply(Boolean, jboolean)        \
  Apply(Byte, jbyte)              \
  Apply(Char, jchar)              \
  Apply(Short, jshort)            \
  Apply(Int, jint)                \
  Apply(Long, jlong)              \
  Apply(Float, jfloat)            \
  Apply(Double, jdouble)

// The eight primitive array kinds, in table order.
#define VT_JNI_ARRAY_TABLE(Apply)          \
  Apply(Boolean, jboolean, jbooleanArray)  \
  Apply(Byte, jbyte, jbyteArray)           \
  Apply(Char, jchar, jcharArray)           \
  Apply(Short, jshort, jshortArray)        \
  Apply(Int, jint, jintArray)              \
  Apply(Long, jlong, jlongArray)           \
  Apply(Float, jfloat, jfloatArray)        \
  Apply(Double, jdouble, jdoubleArray)

// Adapters that fit the two-argument Apply of the kind tables to the four-argument Call macro by
// fixing the name prefix and the target type.
#define VT_JNI_INSTANCE_CALLS(Type, Result) VT_JNI_CALL_METHODS(Call, Type, Result, jobject)
#define VT_JNI_STATIC_CALLS(Type, Result) VT_JNI_CALL_METHODS(CallStatic, Type, Result, jclass)
#define VT_JNI_GET_FIELD(Type, Value) Value(JNICALL* Get##Type##Field)(JNIEnv*, jobject, jfieldID);
#define VT_JNI_SET_FIELD(Type, Value) \
  void(JNICALL* Set##Type##Field)(JNIEnv*, jobject, jfieldID, Value);
#define VT_JNI_GET_STATIC_FIELD(Type, Value) \
  Value(JNICALL* GetStatic##Type##Field)(JNIEnv*, jclass, jfieldID);
#define VT_JNI_SET_STATIC_FIELD(Type, Value) \
  void(JNICALL* SetStatic##Type##Field)(JNIEnv*, jclass, jfieldID, Value);
// The array adapters take all three table columns even where a slot does not use one, as
// New<Type>Array ignores Element.
#define VT_JNI_NEW_ARRAY(Type, Element, ArrayType) \
  ArrayType(JNICALL* New##Type##Array)(JNIEnv*, jsize);
#define VT_JNI_GET_ELEMENTS(Type, Element, ArrayType) \
  Element*(JNICALL* Get##Type##ArrayElements)(JNIEnv*, ArrayType, jboolean*);
#define VT_JNI_RELEASE_ELEMENTS(Type, Element, ArrayType) \
  void(JNICALL* Release##Type##ArrayElements)(JNIEnv*, ArrayType, Element*, jint);
#define VT_JNI_GET_REGION(Type, Element, ArrayType) \
  void(JNICALL* Get##Type##ArrayRegion)(JNIEnv*, ArrayType, jsize, jsize, Element*);
#define VT_JNI_SET_REGION(Type, Element, ArrayType) \
  void(JNICALL* Set##Type##ArrayRegion)(JNIEnv*, ArrayType, jsize, jsize, const Element*);

// The native interface function table; every JNIEnv points to one.
struct JNINativeInterface_ {
  // The reserved slots keep GetVersion at index 4; dropping or adding one would shift every later
  // slot and a runtime would call the wrong function.
  void* reserved0;
  void* reserved1;
  void* reserved2;
  void* reserved3;

  jint(JNICALL* GetVersion)(JNIEnv*);
  jclass(JNICALL* DefineClass)(JNIEnv*, const char* name, jobject loader, const jbyte* buffer,
                               jsize length);
  jclass(JNICALL* FindClass)(JNIEnv*, const char* name);
  jmethodID(JNICALL* FromReflectedMethod)(JNIEnv*, jobject method);
  jfieldID(JNICALL* FromReflectedField)(JNIEnv*, jobject field);
  jobject(JNICALL* ToReflectedMethod)(JNIEnv*, jclass, jmethodID, jboolean isStatic);
  jclass(JNICALL* GetSuperclass)(JNIEnv*, jclass);
  jboolean(JNICALL* IsAssignableFrom)(JNIEnv*, jclass from, jclass to);
  jobject(JNICALL* ToReflectedField)(JNIEnv*, jclass, jfieldID, jboolean isStatic);

  // Throw and ThrowNew return 0 once the exception is pending; it is raised only after control
  // returns to Java, so native code must check and stop on its own.
  jint(JNICALL* Throw)(JNIEnv*, jthrowable);
  jint(JNICALL* ThrowNew)(JNIEnv*, jclass, const char* message);
  jthrowable(JNICALL* ExceptionOccurred)(JNIEnv*);
  void(JNICALL* ExceptionDescribe)(JNIEnv*);
  void(JNICALL* ExceptionClear)(JNIEnv*);
  void(JNICALL* FatalError)(JNIEnv*, const char* message);

  // PushLocalFrame and PopLocalFrame pair up: the pop frees every local reference created since
  // the push and returns result as a new local reference in the outer frame.
  jint(JNICALL* PushLocalFrame)(JNIEnv*, jint capacity);
  jobject(JNICALL* PopLocalFrame)(JNIEnv*, jobject result);
  jobject(JNICALL* NewGlobalRef)(JNIEnv*, jobject);
  void(JNICALL* DeleteGlobalRef)(JNIEnv*, jobject);
  void(JNICALL* DeleteLocalRef)(JNIEnv*, jobject);
  jboolean(JNICALL* IsSameObject)(JNIEnv*, jobject, jobject);
  jobject(JNICALL* NewLocalRef)(JNIEnv*, jobject);
  jint(JNICALL* EnsureLocalCapacity)(JNIEnv*, jint capacity);

  jobject(JNICALL* AllocObject)(JNIEnv*, jclass);
  jobject (*NewObject)(JNIEnv*, jclass, jmethodID, ...);
  jobject(JNICALL* NewObjectV)(JNIEnv*, jclass, jmethodID, va_list);
  jobject(JNICALL* NewObjectA)(JNIEnv*, jclass, jmethodID, const jvalue*);
  jclass(JNICALL* GetObjectClass)(JNIEnv*, jobject);
  jboolean(JNICALL* IsInstanceOf)(JNIEnv*, jobject, jclass);

  jmethodID(JNICALL* GetMethodID)(JNIEnv*, jclass, const char* name, const char* signature);
  // Expands to thirty slots grouped by kind, the plain, V and A forms adjacent: CallObjectMethod,
  // CallObjectMethodV, CallObjectMethodA, CallBooleanMethod and so on through CallVoidMethodA; the
  // nonvirtual line adds thirty more in the same order.
  VT_JNI_CALL_TABLE(VT_JNI_INSTANCE_CALLS)
  VT_JNI_CALL_TABLE(VT_JNI_CALL_NONVIRTUAL_METHODS)

  jfieldID(JNICALL* GetFieldID)(JNIEnv*, jclass, const char* name, const char* signature);
  // Nine getters come first and then nine setters, not interleaved by kind; the static field slots
  // below follow the same layout.
  VT_JNI_FIELD_TABLE(VT_JNI_GET_FIELD)
  VT_JNI_FIELD_TABLE(VT_JNI_SET_FIELD)

  jmethodID(JNICALL* GetStaticMethodID)(JNIEnv*, jclass, const char* name,
                                        const char* signature);
  VT_JNI_CALL_TABLE(VT_JNI_STATIC_CALLS)

  jfieldID(JNICALL* GetStaticFieldID)(JNIEnv*, jclass, const char* name, const char* signature);
  VT_JNI_FIELD_TABLE(VT_JNI_GET_STATIC_FIELD)
  VT_JNI_FIELD_TABLE(VT_JNI_SET_STATIC_FIELD)

  jstring(JNICALL* NewString)(JNIEnv*, const jchar* units, jsize length);
  jsize(JNICALL* GetStringLength)(JNIEnv*, jstring);
  const jchar*(JNICALL* GetStringChars)(JNIEnv*, jstring, jboolean* isCopy);
  void(JNICALL* ReleaseStringChars)(JNIEnv*, jstring, const jchar* units);
  // Takes a zero-terminated modified UTF-8 string, which writes U+0000 as two bytes and a
  // supplementary character as two three-byte surrogates; GetStringUTFLength counts these bytes
  // without the terminator, so "é" gives 2 while GetStringLength gives 1.
  jstring(JNICALL* NewStringUTF)(JNIEnv*, const char* modifiedUtf8);
  jsize(JNICALL* GetStringUTFLength)(JNIEnv*, jstring);
  // Each pointer from GetStringUTFChars must go back, unchanged, to ReleaseStringUTFChars with the
  // same string.
  const char*(JNICALL* GetStringUTFChars)(JNIEnv*, jstring, jboolean* isCopy);
  void(JNICALL* ReleaseStringUTFChars)(JNIEnv*, jstring, const char* modifiedUtf8);

  jsize(JNICALL* GetArrayLength)(JNIEnv*, jarray);
  jobjectArray(JNICALL* NewObjectArray)(JNIEnv*, jsize length, jclass elementClass,
                                        jobject initialElement);
  jobject(JNICALL* GetObjectArrayElement)(JNIEnv*, jobjectArray, jsize index);
  void(JNICALL* SetObjectArrayElement)(JNIEnv*, jobjectArray, jsize index, jobject value);
  // Five groups of eight slots: every New<Type>Array, then every Get<Type>ArrayElements, and so
  // on, in the kind order of the array table.
  VT_JNI_ARRAY_TABLE(VT_JNI_NEW_ARRAY)
  VT_JNI_ARRAY_TABLE(VT_JNI_GET_ELEMENTS)
  VT_JNI_ARRAY_TABLE(VT_JNI_RELEASE_ELEMENTS)
  VT_JNI_ARRAY_TABLE(VT_JNI_GET_REGION)
  VT_JNI_ARRAY_TABLE(VT_JNI_SET_REGION)

  jint(JNICALL* RegisterNatives)(JNIEnv*, jclass, const JNINativeMethod* methods, jint count);
  jint(JNICALL* UnregisterNatives)(JNIEnv*, jclass);
  jint(JNICALL* MonitorEnter)(JNIEnv*, jobject);
  jint(JNICALL* MonitorExit)(JNIEnv*, jobject);
  jint(JNICALL* GetJavaVM)(JNIEnv*, JavaVM** vm);

  void(JNICALL* GetStringRegion)(JNIEnv*, jstring, jsize start, jsize length, jchar* units);
  void(JNICALL* GetStringUTFRegion)(JNIEnv*, jstring, jsize start, jsize length, char* bytes);
  // Between a Critical get and its release the caller must make no other JNI call and must not
  // block, because the runtime may hold off garbage collection for that time.
  void*(JNICALL* GetPrimitiveArrayCritical)(JNIEnv*, jarray, jboolean* isCopy);
  void(JNICALL* ReleasePrimitiveArrayCritical)(JNIEnv*, jarray, void* elements, jint mode);
  const jchar*(JNICALL* GetStringCritical)(JNIEnv*, jstring, jboolean* isCopy);
  void(JNICALL* ReleaseStringCritical)(JNIEnv*, jstring, const jchar* units);

  jweak(JNICALL* NewWeakGlobalRef)(JNIEnv*, jobject);
  void(JNICALL* DeleteWeakGlobalRef)(JNIEnv*, jweak);
  jboolean(JNICALL* ExceptionCheck)(JNIEnv*);

  jobject(JNICALL* NewDirectByteBuffer)(JNIEnv*, void* address, jlong capacity);
  void*(JNICALL* GetDirectBufferAddress)(JNIEnv*, jobject buffer);
  jlong(JNICALL* GetDirectBufferCapacity)(JNIEnv*, jobject buffer);
  jobjectRefType(JNICALL* GetObjectRefType)(JNIEnv*, jobject);
  // GetModule is the last slot; a runtime never reads past it through this struct.
  jobject(JNICALL* GetModule)(JNIEnv*, jclass);
};

#undef VT_JNI_CALL_METHODS
#undef VT_JNI_CALL_NONVIRTUAL_METHODS
#undef VT_JNI_CALL_TABLE
#undef VT_JNI_FIELD_TABLE
#undef VT_JNI_ARRAY_TABLE
#undef VT_JNI_INSTANCE_CALLS
#undef VT_JNI_STATIC_CALLS
#undef VT_JNI_GET_FIELD
#undef VT_JNI_SET_FIELD
#undef VT_JNI_GET_STATIC_FIELD
#undef VT_JNI_SET_STATIC_FIELD
#undef VT_JNI_NEW_ARRAY
#undef VT_JNI_GET_ELEMENTS
#undef VT_JNI_RELEASE_ELEMENTS
#undef VT_JNI_GET_REGION
#undef VT_JNI_SET_REGION

// The invocation interface function table; every JavaVM points to one.
struct JNIInvokeInterface_ {
  // Three reserved slots keep DestroyJavaVM at index 3.
  void* reserved0;
  void* reserved1;
  void* reserved2;

  jint(JNICALL* DestroyJavaVM)(JavaVM*);
  // attachArgs points to a JavaVMAttachArgs or is null; a thread that is already attached gets
  // JNI_OK and its existing environment.
  jint(JNICALL* AttachCurrentThread)(JavaVM*, void** env, void* attachArgs);
  jint(JNICALL* DetachCurrentThread)(JavaVM*);
  // Returns JNI_EDETACHED for an unattached thread and JNI_EVERSION when the runtime does not
  // support the requested version.
  jint(JNICALL* GetEnv)(JavaVM*, void** env, jint version);
  jint(JNICALL* AttachCurrentThreadAsDaemon)(JavaVM*, void** env, void* attachArgs);
};

// A thread's JNI environment: only the table pointer is data. The members
// forward to the table for the calls the launcher and its tests make.
struct JNIEnv_ {
  // The runtime reads this pointer at offset zero of the handle, so it must stay the first and
  // only data member; an environment belongs to one thread and must not be used from another.
  const JNINativeInterface_* functions;

  // Each wrapper passes this as the JNIEnv* argument, so the runtime receives the handle it gave
  // out.
  jint GetVersion() { return functions->GetVersion(this); }
  jclass FindClass(const char* name) { return functions->FindClass(this, name); }
  jint Throw(jthrowable throwable) { return functions->Throw(this, throwable); }
  jint ThrowNew(jclass type, const char* message) {
    return functions->ThrowNew(this, type, message);
  }
  jthrowable ExceptionOccurred() { return functions->ExceptionOccurred(this); }
  void ExceptionDescribe() { functions->ExceptionDescribe(this); }
  void ExceptionClear() { functions->ExceptionClear(this); }
  jboolean ExceptionCheck() { return functions->ExceptionCheck(this); }
  void DeleteLocalRef(jobject object) { functions->DeleteLocalRef(this, object); }
  jclass GetObjectClass(jobject object) { return functions->GetObjectClass(this, object); }

  jmethodID GetMethodID(jclass type, const char* name, const char* signature) {
    return functions->GetMethodID(this, type, name, signature);
  }
  jmethodID GetStaticMethodID(jclass type, const char* name, const char* signature) {
    return functions->GetStaticMethodID(this, type, name, signature);
  }

  // Variadic wrappers go through the V slot: the arguments are packed into a va_list, forwarded,
  // and released with va_end before the result is returned. Default promotions apply, so jboolean,
  // jbyte, jchar and jshort arrive as int and jfloat as double.
  jobject NewObject(jclass type, jmethodID constructor, ...) {
    va_list arguments;
    va_start(arguments, constructor);
    jobject result = functions->NewObjectV(this, type, constructor, arguments);
    va_end(arguments);
    return result;
  }
  jobject CallObjectMethod(jobject target, jmethodID method, ...) {
    va_list arguments;
    va_start(arguments, method);
    jobject result = functions->CallObjectMethodV(this, target, method, arguments);
    va_end(arguments);
    return result;
  }
  // There is no result to test, so a caller learns of a Java exception only through ExceptionCheck
  // or ExceptionOccurred.
  void CallVoidMethod(jobject target, jmethodID method, ...) {
    va_list arguments;
    va_start(arguments, method);
    functions->CallVoidMethodV(this, target, method, arguments);
    va_end(arguments);
  }
  jobject CallStaticObjectMethod(jclass type, jmethodID method, ...) {
    va_list arguments;
    va_start(arguments, method);
    jobject result = functions->CallStaticObjectMethodV(this, type, method, arguments);
    va_end(arguments);
    return result;
  }
  void CallStaticVoidMethod(jclass type, jmethodID method, ...) {
    va_list arguments;
    va_start(arguments, method);
    functions->CallStaticVoidMethodV(this, type, method, arguments);
    va_end(arguments);
  }

  jstring NewString(const jchar* units, jsize length) {
    return functions->NewString(this, units, length);
  }
  jsize GetStringLength(jstring text) { return functions->GetStringLength(this, text); }
  // isCopy may be null; either way the returned units must be handed back to ReleaseStringChars.
  const jchar* GetStringChars(jstring text, jboolean* isCopy) {
    return functions->GetStringChars(this, text, isCopy);
  }
  void ReleaseStringChars(jstring text, const jchar* units) {
    functions->ReleaseStringChars(this, text, units);
  }
  jstring NewStringUTF(const char* modifiedUtf8) {
    return functions->NewStringUTF(this, modifiedUtf8);
  }
  const char* GetStringUTFChars(jstring text, jboolean* isCopy) {
    return functions->GetStringUTFChars(this, text, isCopy);
  }
  void ReleaseStringUTFChars(jstring text, const char* modifiedUtf8) {
    functions->ReleaseStringUTFChars(this, text, modifiedUtf8);
  }

  jsize GetArrayLength(jarray array) { return functions->GetArrayLength(this, array); }
  jobjectArray NewObjectArray(jsize length, jclass elementClass, jobject initialElement) {
    return functions->NewObjectArray(this, length, elementClass, initialElement);
  }
  // Each call returns a new local reference, so a loop over a large array should delete each
  // element reference after use to stay within the local reference capacity.
  jobject GetObjectArrayElement(jobjectArray array, jsize index) {
    return functions->GetObjectArrayElement(this, array, index);
  }
  void SetObjectArrayElement(jobjectArray array, jsize index, jobject value) {
    functions->SetObjectArrayElement(this, array, index, value);
  }

  // Unlike the environment, the JavaVM pointer written to vm can be kept and used from any thread,
  // for example to attach it.
  jint GetJavaVM(JavaVM** vm) { return functions->GetJavaVM(this, vm); }
};

// A running VM: only the table pointer is data.
struct JavaVM_ {
  const JNIInvokeInterface_* functions;

  jint DestroyJavaVM() { return functions->DestroyJavaVM(this); }
  jint AttachCurrentThread(JNIEnv** env, void* attachArgs) {
    // The table slot takes void**, so the typed JNIEnv** of the wrapper is passed through a
    // reinterpret_cast.
    return functions->AttachCurrentThread(this, reinterpret_cast<void**>(env), attachArgs);
  }
  jint DetachCurrentThread() { return functions->DetachCurrentThread(this); }
  jint GetEnv(void** env, jint version) { return functions->GetEnv(this, env, version); }
};

// One VM option: the option text and, for the hook options "vfprintf",
// "exit" and "abort", the hook function as extra information.
struct JavaVMOption {
  char* optionString;
  void* extraInfo;
};

struct JavaVMInitArgs {
  // A JNI version constant, JNI_VERSION_1_2 or later for a runtime to read this record.
  jint version;
  // The number of entries in the options array.
  jint nOptions;
  JavaVMOption* options;
  jboolean ignoreUnrecognized;  // false: an unknown option makes creation fail
};

struct JavaVMAttachArgs {
  jint version;
  char* name;  // the Java thread's name, modified UTF-8; null lets the VM choose one
  // The Java thread group for the new thread, or null.
  jobject group;
};

// The hooks a VM accepts as extra information of the options of the same name.
using VfprintfHookFunction = jint(JNICALL*)(FILE* stream, const char* format, va_list arguments);
using ExitHookFunction = void(JNICALL*)(jint code);
using AbortHookFunction = void(JNICALL*)();

// The exports of a runtime library, looked up by name.
using CreateJavaVMFunction = jint(JNICALL*)(JavaVM** vm, void** env, void* args);
using GetDefaultJavaVMInitArgsFunction = jint(JNICALL*)(void* args);
using GetCreatedJavaVMsFunction = jint(JNICALL*)(JavaVM** vms, jsize capacity, jsize* count);
