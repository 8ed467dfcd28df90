// A library that exports JNI_CreateJavaVM but not JNI_GetDefaultJavaVMInitArgs:
// a launcher must refuse it before calling anything. Built a second time
// depending on runtime_dependency.dll, as a runtime depends on the C runtime
// in its bin directory.

#include "runtime/jni_types.h"

#ifdef VT_WITH_DEPENDENCY
extern "C" __declspec(dllimport) int RuntimeDependencyValue();
#endif

extern "C" __declspec(dllexport) jint JNICALL JNI_CreateJavaVM(JavaVM**, void**, void*) {
#ifdef VT_WITH_DEPENDENCY
  return RuntimeDependencyValue();
#else
  return JNI_ERR;
#endif
}
