#include <dlfcn.h>

#include <cstdio>

#include "tests/conformance/child_platform.h"

CreateJavaVMFunction LoadCreateJavaVM(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) {
    std::printf("cannot load %s: %s\n", path.c_str(), dlerror());
    return nullptr;
  }
  return reinterpret_cast<CreateJavaVMFunction>(dlsym(library, "JNI_CreateJavaVM"));
}

std::string DefaultCharsetToUtf8(const std::string& bytes) { return bytes; }

std::string JoinPath(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}
