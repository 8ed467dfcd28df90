/*
 * Fills the caller's option array with the configured tokens and each non-null hook, so the
 * returned count runs from count to count + 3.
 */
#include "runtime/vm_options.h"

int ArrangeVmOptions(char** tokens, int count, const VmHooks& hooks, JavaVMOption* options) {
  int total = 0;
  if (hooks.vfprintf != nullptr) options[total++] = {const_cast<char*>("vfprintf"), hooks.vfprintf};
  // Each entry points at the caller's token text, so the tokens must outlive the options.
  for (int i = 0; i < count; ++i) options[total++] = {tokens[i], nullptr};
  if (hooks.abort != nullptr) options[total++] = {const_cast<char*>("abort"), hooks.abort};
  if (hooks.exit != nullptr) options[total++] = {const_cast<char*>("exit"), hooks.exit};
  return total;
}
