// A DLL that a test runtime library imports, found only through PATH.
extern "C" __declspec(dllexport) int RuntimeDependencyValue() { return -1; }
