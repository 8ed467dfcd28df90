/*
 * Builds the table of every setting by expanding each VT_SETTING row of config/settings.def into a
 * Setting initializer, then derives the list of tables from it and offers lookup by table and key.
 * The VT_ macros turn the id, kind, check and store columns into Setting fields. kTables is
 * computed from kSettings, so it is defined after it in this file.
 */
#include "tools/builder/settings.h"

#include "config/resource_ids.h"

// An Id column becomes its config_id constant; NoId becomes 0, meaning no string-table entry.
#define VT_ID_Id(name, number) config_id::k##name
#define VT_ID_NoId 0
#define VT_WORD(name, stored) {name, stored},
#define VT_KIND_Text Kind::kText, {}
#define VT_KIND_FileName Kind::kFileName, {}
#define VT_KIND_Flag Kind::kFlag, {}
#define VT_KIND_Seconds Kind::kSeconds, {}
#define VT_KIND_Percent Kind::kPercent, {}
// A Choice kind pastes its word list into a VT_WORDS_ macro that calls VT_WORD once per word to
// make each {name, stored} pair; every other kind gets an empty choice list.
#define VT_KIND_Choice(words) Kind::kChoice, {VT_WORDS_##words(VT_WORD)}
#define VT_KIND_MainClass Kind::kMainClass, {}
#define VT_KIND_JniVersion Kind::kJniVersion, {}
#define VT_KIND_SearchOrder Kind::kSearchOrder, {}
#define VT_KIND_JavaVersion Kind::kJavaVersion, {}
#define VT_KIND_ExitCodes Kind::kExitCodes, {}
#define VT_KIND_Message Kind::kMessage, {}
#define VT_KIND_MessageArg Kind::kMessageArg, {}
#define VT_KIND_BuildFile Kind::kBuildFile, {}
#define VT_KIND_BuildFiles Kind::kBuildFiles, {}
#define VT_KIND_VersionText Kind::kVersionText, {}
#define VT_KIND_VersionNumber Kind::kVersionNumber, {}
#define VT_KIND_ManifestChoice Kind::kManifestChoice, {}
#define VT_KIND_InstanceId Kind::kInstanceId, {}
#define VT_KIND_AppUserModelId Kind::kAppUserModelId, {}
#define VT_KIND_MainModule Kind::kMainModule, {}
#define VT_CHECK(check) Check::k##check
// Only a Version store turns its field into a string; the other stores give a null versionName.
#define VT_VERSION_NAME_Version(field) #field
#define VT_VERSION_NAME(store, field) VT_VERSION_NAME_##store(field)
#define VT_VERSION_NAME_Text(field) nullptr
#define VT_VERSION_NAME_Flag(field) nullptr
#define VT_VERSION_NAME_Number(field) nullptr
#define VT_VERSION_NAME_Hand(field) nullptr
#define VT_VERSION_NAME_Subsystem(field) nullptr
#define VT_VERSION_NAME_Resource(field) nullptr
#define VT_VERSION_NAME_Manifest(field) nullptr
#define VT_VERSION_NAME_Builder(field) nullptr

const std::vector<Setting> kSettings = {
#define VT_SETTING(table, key, id, kind, defaultValue, check, store, field, description) \
  {table, key, VT_ID_##id, VT_KIND_##kind, defaultValue, VT_CHECK(check), VT_VERSION_NAME(store, field), description},
#include "config/settings.def"
};

const std::vector<std::string_view> kTables = [] {
  std::vector<std::string_view> tables;
  for (const Setting& s : kSettings) {
    // A table is added only when it differs from the previous one, so each table's settings must
    // be contiguous; top-level keys, with an empty table, add nothing.
    if (*s.table != '\0' && (tables.empty() || tables.back() != s.table)) tables.push_back(s.table);
  }
  return tables;
}();

std::string FullKey(std::string_view table, std::string_view key) {
  return table.empty() ? std::string(key) : std::string(table) + "." + std::string(key);
}

std::string Setting::FullKey() const { return ::FullKey(table, key); }

const Setting* FindSetting(std::string_view table, std::string_view key) {
  for (const Setting& s : kSettings) {
    // Comparing a string_view with a const char* compares contents; the first match is returned.
    if (table == s.table && key == s.key) return &s;
  }
  return nullptr;
}
