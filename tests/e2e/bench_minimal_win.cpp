// The smallest Windows program that starts a runtime: it loads the DLL named
// on its command line and calls its JNI_CreateJavaVM at once. With "/user32 "
// before the name it first loads USER32.DLL, which every windowed program
// needs and which under Wine also brings up the display driver.

#include "base/windows_api.h"

#include <cstring>

#include "runtime/jni_types.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  constexpr char kUser32Switch[] = "/user32 ";
  if (std::strncmp(commandLine, kUser32Switch, sizeof kUser32Switch - 1) == 0) {
    commandLine += sizeof kUser32Switch - 1;
    if (LoadLibraryA("USER32.DLL") == nullptr) return 3;
  }
  HMODULE library = LoadLibraryA(commandLine);
  if (library == nullptr) return 1;
  auto create = reinterpret_cast<CreateJavaVMFunction>(reinterpret_cast<void*>(GetProcAddress(library, "JNI_CreateJavaVM")));
  if (create == nullptr) return 2;
  JavaVM* vm = nullptr;
  void* env = nullptr;
  return create(&vm, &env, nullptr);
}
