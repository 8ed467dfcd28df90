#pragma once

#include <cstdint>

// Calling convention of JNI functions and VM option hooks: __stdcall on 32-bit
// Windows, the platform default everywhere else.
#if defined(_WIN32) && !defined(_WIN64)
#define JNICALL __stdcall
#else
#define JNICALL
#endif

using jint = std::int32_t;

struct JavaVM_;
struct JNIEnv_;
using JavaVM = JavaVM_;
using JNIEnv = JNIEnv_;

using CreateJavaVMFunction = jint(JNICALL*)(JavaVM** vm, void** env, void* args);
using GetDefaultJavaVMInitArgsFunction = jint(JNICALL*)(void* args);
