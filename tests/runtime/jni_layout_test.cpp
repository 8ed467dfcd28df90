// Our JNI declarations against the jni.h of the installed Java runtime,
// compared fact by fact: every table slot, record field, size and constant.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "runtime/jni_types.h"
#include "tests/runtime/layout_entry.h"

namespace {

std::map<std::string, long long> OurLayout() {
  std::map<std::string, long long> facts;
#define VT_NATIVE_SLOT(name, index) \
  facts["native." #name] = static_cast<long long>(offsetof(JNINativeInterface_, name));
#define VT_INVOKE_SLOT(name, index) \
  facts["invoke." #name] = static_cast<long long>(offsetof(JNIInvokeInterface_, name));
#define VT_FIELD(record, field)                                                \
  facts[#record "." #field] = static_cast<long long>(offsetof(record, field)); \
  facts["sizeof " #record "." #field] = static_cast<long long>(sizeof(record::field));
#define VT_SIZE(type) facts["sizeof " #type] = static_cast<long long>(sizeof(type));
#define VT_SIGNED(type) facts["signed " #type] = static_cast<type>(-1) < 0;
#define VT_CONSTANT(name) facts[#name] = static_cast<long long>(name);
  facts["sizeof JNINativeInterface_"] = sizeof(JNINativeInterface_);
  facts["sizeof JNIInvokeInterface_"] = sizeof(JNIInvokeInterface_);
#include "tests/runtime/jni_slots.inc"
#include "tests/runtime/jni_records.inc"
  return facts;
}

std::map<std::string, long long> RuntimeLayout() {
  std::map<std::string, long long> facts;
  for (const LayoutEntry* entry = openjdk_jni_layout; entry->name != nullptr; ++entry)
    facts[entry->name] = entry->value;
  return facts;
}

TEST(JniLayout, EveryMeasuredFactMatchesTheJavaRuntimeHeader) {
  const auto ours = OurLayout();
  const auto theirs = RuntimeLayout();
  ASSERT_EQ(ours.size(), theirs.size());
  for (const auto& [name, value] : theirs) {
    auto found = ours.find(name);
    ASSERT_NE(found, ours.end()) << name;
    EXPECT_EQ(found->second, value) << name;
  }
}

// The tables must hold nothing beyond the listed slots, or a slot of ours
// could sit where the runtime has none.
TEST(JniLayout, TablesEndAfterTheirLastPublishedSlot) {
  const auto theirs = RuntimeLayout();
  EXPECT_EQ(theirs.at("sizeof JNINativeInterface_"),
            theirs.at("native.GetModule") + static_cast<long long>(sizeof(void*)));
  EXPECT_EQ(theirs.at("sizeof JNIInvokeInterface_"),
            theirs.at("invoke.AttachCurrentThreadAsDaemon") + static_cast<long long>(sizeof(void*)));
}

}  // namespace
