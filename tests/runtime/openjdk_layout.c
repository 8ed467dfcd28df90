/* Measures the jni.h of the installed Java runtime. Compiled as C on its own,
   so that none of its declarations meets the launcher's own. */
#include <jni.h>
#include <stddef.h>

#include "layout_entry.h"

#define VT_NATIVE_SLOT(name, index) {"native." #name, (long long)offsetof(struct JNINativeInterface_, name)},
#define VT_INVOKE_SLOT(name, index) {"invoke." #name, (long long)offsetof(struct JNIInvokeInterface_, name)},
#define VT_FIELD(record, field)                                \
  {#record "." #field, (long long)offsetof(record, field)},    \
  {"sizeof " #record "." #field, (long long)sizeof(((record*)0)->field)},
#define VT_SIZE(type) {"sizeof " #type, (long long)sizeof(type)},
#define VT_SIGNED(type) {"signed " #type, (long long)((type)-1 < 0)},
#define VT_CONSTANT(name) {#name, (long long)(name)},

const struct LayoutEntry openjdk_jni_layout[] = {
    {"sizeof JNINativeInterface_", (long long)sizeof(struct JNINativeInterface_)},
    {"sizeof JNIInvokeInterface_", (long long)sizeof(struct JNIInvokeInterface_)},
#include "jni_slots.inc"
#include "jni_records.inc"
    {0, 0},
};
