// Stands in for the shell library in a case's directory, taken by the
// launcher when Wine is told to prefer a native shell32: it has no folder function,
// and built with VT_REFUSE_LOAD it refuses to load at all.

#include "base/windows_api.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
#ifdef VT_REFUSE_LOAD
  return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
#else
  (void)reason;
  return TRUE;
#endif
}

extern "C" __declspec(dllexport) int ShellStandIn() { return 0; }
