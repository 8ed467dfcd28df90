#pragma once

// Identifiers of the resources a launcher carries: the one list that the
// launcher, the configuration builder and the tests use. The resource
// scripts (resources/*.rc, *.rci) cannot read C++ and spell the same numbers
// out; resources_test checks that the built launcher holds them.

namespace resource_id {

// Resources other than the string table.
inline constexpr unsigned kIconGroup = 1;         // RT_GROUP_ICON: the application's icon
inline constexpr unsigned kMessageTable = 1;      // RT_MESSAGETABLE: the event log's two entries
inline constexpr unsigned kManifest = 1;          // RT_MANIFEST
inline constexpr unsigned kVersionInfo = 1;       // RT_VERSION
inline constexpr unsigned kDetailsDialog = 101;   // RT_DIALOG: an error with its details
inline constexpr unsigned kSplashBitmap = 8000;   // RT_BITMAP: the splash picture
inline constexpr unsigned kArchives = 16000;      // RT_RCDATA: the embedded archives

// Controls of the details dialog.
inline constexpr int kDetailsIconControl = 1000;
inline constexpr int kDetailsMessageControl = 1001;  // hidden: the message is painted into its place
inline constexpr int kDetailsTextControl = 1002;

// Event-log message identifiers of the message table ("%1").
inline constexpr unsigned long kInformationEvent = 0x40000001;
inline constexpr unsigned long kErrorEvent = 0xC0000002;

}  // namespace resource_id

// String-table identifiers of the configuration, config_id::kName for each
// entry Id(Name, number) of config/settings.def: 1024 to 1920 in steps of 16.
namespace config_id {
#define VT_CONST_Id(name, number) inline constexpr unsigned k##name = number;
#define VT_CONST_NoId
#define VT_SETTING(table, key, id, kind, defaultValue, check, store, field, description) VT_CONST_##id
#include "config/settings.def"
#undef VT_CONST_Id
#undef VT_CONST_NoId

inline constexpr unsigned kFirst = kJniVersion;
inline constexpr unsigned kLast = kMaxHeap32BitMb;
inline constexpr unsigned kStep = 16;
}  // namespace config_id
