// Compile-time checks of the JNI declarations on every target: each table
// slot sits at its published index, the records have the platform's layout,
// and on 32-bit Windows the functions and hooks are __stdcall.

#include <cstddef>
#include <type_traits>

#include "runtime/jni_types.h"

#define VT_NATIVE_SLOT(name, index) \
  static_assert(offsetof(JNINativeInterface_, name) == (index) * sizeof(void*), #name);
#define VT_INVOKE_SLOT(name, index) \
  static_assert(offsetof(JNIInvokeInterface_, name) == (index) * sizeof(void*), #name);
#include "tests/runtime/jni_slots.inc"
#undef VT_NATIVE_SLOT
#undef VT_INVOKE_SLOT

static_assert(sizeof(JNINativeInterface_) == 234 * sizeof(void*));
static_assert(sizeof(JNIInvokeInterface_) == 8 * sizeof(void*));
static_assert(sizeof(JNIEnv) == sizeof(void*) && sizeof(JavaVM) == sizeof(void*));

constexpr std::size_t kPointer = sizeof(void*);
static_assert(offsetof(JavaVMOption, extraInfo) == kPointer);
static_assert(sizeof(JavaVMOption) == 2 * kPointer);
static_assert(offsetof(JavaVMInitArgs, nOptions) == 4);
static_assert(offsetof(JavaVMInitArgs, options) == 8);
static_assert(offsetof(JavaVMInitArgs, ignoreUnrecognized) == 8 + kPointer);
static_assert(sizeof(JavaVMInitArgs) == (kPointer == 4 ? 16 : 24));
static_assert(offsetof(JavaVMAttachArgs, name) == kPointer);
static_assert(offsetof(JavaVMAttachArgs, group) == 2 * kPointer);
static_assert(sizeof(JavaVMAttachArgs) == 3 * kPointer);
static_assert(sizeof(jvalue) == 8);
static_assert(sizeof(jchar) == 2 && sizeof(jint) == 4 && sizeof(jlong) == 8);

#if defined(_WIN32) && !defined(_WIN64)
// GCC keeps the calling convention in the function type, so these fail when
// JNICALL is not __stdcall.
static_assert(std::is_same_v<decltype(JNINativeInterface_::FindClass),
                             jclass(__attribute__((stdcall))*)(JNIEnv*, const char*)>);
static_assert(std::is_same_v<decltype(JNIInvokeInterface_::DestroyJavaVM),
                             jint(__attribute__((stdcall))*)(JavaVM*)>);
static_assert(std::is_same_v<VfprintfHookFunction,
                             jint(__attribute__((stdcall))*)(FILE*, const char*, va_list)>);
static_assert(std::is_same_v<ExitHookFunction, void(__attribute__((stdcall))*)(jint)>);
static_assert(std::is_same_v<AbortHookFunction, void(__attribute__((stdcall))*)()>);
static_assert(std::is_same_v<CreateJavaVMFunction,
                             jint(__attribute__((stdcall))*)(JavaVM**, void**, void*)>);
static_assert(!std::is_same_v<ExitHookFunction, void (*)(jint)>);
#endif
