#pragma once

#include "runtime/jni_types.h"

// The hooks a launcher gives the VM among its options; all null when it
// gives none.
struct VmHooks {
  void* vfprintf;
  void* abort;
  void* exit;
};

// Fills options (room for count + 3) with the VM's options in the order the
// launcher passes them and returns how many there are. The runtime reads its
// options in order and sends its messages through the "vfprintf" hook only
// once that hook has been read: the hook comes first, so that a complaint
// about any configured option reaches it whatever C runtime the runtime
// binds its standard error to. The configured options follow in their
// order, then the "abort" and "exit" hooks.
[[nodiscard]] int ArrangeVmOptions(char** tokens, int count, const VmHooks& hooks, JavaVMOption* options);
