#pragma once

#include "base/windows_api.h"

#include "base/ansi_text.h"
#include "runtime/discovery_rules.h"
#include "runtime/jni_types.h"

// The loaded Java runtime and its VM, shared by the runtime's own files.
//
// Threads: the main thread (the service's worker thread in a service) fills
// it while it finds, loads and starts the runtime, before any VM thread or
// stop action exists; afterwards the hooks and the service's stop actions
// only read it. The library lives until StopJavaVM or the end of the process.
struct JavaRuntime {
  HMODULE library;
  CreateJavaVMFunction createJavaVM;
  GetDefaultJavaVMInitArgsFunction getDefaultJavaVMInitArgs;
  JavaVM* vm;
  JNIEnv* env;  // the thread's that created the VM
  // Windows 95, 98 and Me: no pipes to capture through, a hidden console instead.
  bool legacyPlatform;
  // Frees the hidden console when a message loop takes WM_QUIT (legacy platform).
  HHOOK consoleHook;
  // JavaHome of the registry version the search tried last: what
  // %JAVA_HOME% stands for in the class path.
  char registryJavaHome[kPathBufferSize];
  // The found runtime's version, from its registry key or its release file;
  // major 0 when neither tells.
  JavaVersion version;
};

extern JavaRuntime javaRuntime;
