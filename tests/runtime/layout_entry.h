#ifndef VANTREL_TESTS_RUNTIME_LAYOUT_ENTRY_H
#define VANTREL_TESTS_RUNTIME_LAYOUT_ENTRY_H

/* One measured fact of a set of JNI declarations: a slot or field offset, a
   size, a signedness or a constant, named after what was measured. Shared by
   a C and a C++ translation unit. */
struct LayoutEntry {
  const char* name;
  long long value;
};

#ifdef __cplusplus
extern "C" {
#endif
/* The facts of the Java runtime's own jni.h, ended by a null name. */
extern const struct LayoutEntry openjdk_jni_layout[];
#ifdef __cplusplus
}
#endif

#endif
