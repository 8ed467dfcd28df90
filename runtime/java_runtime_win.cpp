/*
 * Defines the one process-wide JavaRuntime, which starts zeroed as a global.
 */
#include "runtime/java_runtime.h"

JavaRuntime javaRuntime;
