// A configuration to and from a launcher's resources.

#include "tools/builder/configuration.h"

#include <algorithm>
#include <utility>

#include "config/resource_ids.h"
#include "tools/builder/build_error.h"
#include "tools/builder/pictures.h"

namespace {

// Chooses what ApplyConfiguration removes and writes again. Any numbered string, icon, group-icon,
// version or manifest resource counts, whatever its name. Bitmaps and RCDATA count only under the
// splash and archive ids, so other bitmaps and RCDATA stay. A type given by name never counts.
bool Owned(const Resource& r) {
  if (r.type.IsName()) return false;
  switch (r.type.id) {
    case kRtString:
    case kRtIcon:
    case kRtGroupIcon:
    case kRtVersion:
    case kRtManifest:
      return true;
    case kRtBitmap:
      return !r.name.IsName() && r.name.id == resource_id::kSplashBitmap;
    case kRtRcData:
      return !r.name.IsName() && r.name.id == resource_id::kArchives;
    default:
      return false;
  }
}

// Builds a resource with a numeric type and name in the neutral language, taking the data by move.
Resource Make(std::uint16_t type, std::uint16_t name, std::vector<std::uint8_t> data) {
  Resource r;
  r.type = ResourceKey::Number(type);
  r.name = ResourceKey::Number(name);
  r.language = kNeutralLanguage;
  r.data = std::move(data);
  return r;
}

// A launcher's resources always hold the details dialog and the event log's
// message table; the configuration may replace everything else.
void RequireLauncherResources(const std::vector<Resource>& resources, const std::string& fileName) {
  // If either lookup fails it throws, and the message names the file and both required ids.
  if (FindResource(resources, kRtDialog, resource_id::kDetailsDialog) == nullptr ||
      FindResource(resources, kRtMessageTable, resource_id::kMessageTable) == nullptr) {
    throw BuildError(fileName + ": not a Vantrel launcher (it lacks the error dialog " +
                     std::to_string(resource_id::kDetailsDialog) + " and the message table " +
                     std::to_string(resource_id::kMessageTable) + ")");
  }
}

}  // namespace

// Checks that this is a launcher before changing anything, removes every owned resource, then
// appends new ones and sorts. The configuration is a non-const reference because its
// archiveResource is moved out, so that field is moved-from after the call.
std::vector<Resource> ApplyConfiguration(std::vector<Resource> resources, LauncherConfiguration& configuration,
                                         const std::string& fileName) {
  RequireLauncherResources(resources, fileName);
  resources.erase(std::remove_if(resources.begin(), resources.end(), Owned), resources.end());
  for (Resource& r : MakeStringTableResources(configuration.strings, configuration.manifest.codePage)) {
    resources.push_back(std::move(r));
  }
  for (const Resource& r : configuration.icon) resources.push_back(r);
  // Owned has already removed any old splash bitmap, so an empty one leaves the result with no
  // splash bitmap.
  if (!configuration.splashBitmap.empty()) resources.push_back(Make(kRtBitmap, resource_id::kSplashBitmap, configuration.splashBitmap));
  // Raw archive bytes kept by ConfigurationFromResources are written back as they are. Only when
  // they are empty is the resource built again from the archive list. Type, name and language are
  // overwritten either way.
  Resource archives = std::move(configuration.archiveResource);
  if (archives.data.empty()) archives.data = MakeArchiveResource(configuration.archives);
  archives.type = ResourceKey::Number(kRtRcData);
  archives.name = ResourceKey::Number(resource_id::kArchives);
  archives.language = kNeutralLanguage;
  resources.push_back(std::move(archives));
  resources.push_back(Make(kRtVersion, resource_id::kVersionInfo, MakeVersionResource(configuration.version)));
  std::string manifest = MakeManifest(configuration.manifest);
  resources.push_back(Make(kRtManifest, resource_id::kManifest, std::vector<std::uint8_t>(manifest.begin(), manifest.end())));
  // Every resource added here goes on the end, so the list is sorted once all of them are in.
  SortResources(resources);
  return resources;
}

// Each part keeps its default when its resource is absent. A missing manifest leaves the default
// settings and gives no warning.
LauncherConfiguration ConfigurationFromResources(const std::vector<Resource>& resources, const std::string& fileName) {
  RequireLauncherResources(resources, fileName);
  LauncherConfiguration configuration;
  configuration.applyJarManifest = false;
  // The manifest first: its code page says how the texts are encoded.
  if (const Resource* manifest = FindResource(resources, kRtManifest, resource_id::kManifest)) {
    std::string text(manifest->data.begin(), manifest->data.end());
    std::optional<ManifestSettings> settings = ReadManifest(text);
    if (settings) configuration.manifest = *settings;
    // Edited by hand or by another tool: what the launcher does follows it.
    if (!settings) {
      configuration.warnings.push_back(fileName + ": warning: its manifest is not well-formed XML; "
                                       "the manifest settings printed are the builder's defaults");
    } else if (MakeManifest(*settings) != text) {
      configuration.warnings.push_back(fileName + ": warning: its manifest is not one vantrel-build writes; "
                                       "the manifest settings printed are read from it, and a build from them "
                                       "writes the builder's own manifest with those settings");
    }
  }
  configuration.strings = ReadStringTable(resources, fileName, configuration.manifest.codePage);
  if (const Resource* archives = FindResource(resources, kRtRcData, resource_id::kArchives)) {
    // Both the parsed list and the raw bytes are kept, so ApplyConfiguration can write the archive
    // back byte for byte.
    configuration.archives = ReadArchiveResource(archives->data, fileName);
    configuration.archiveResource.data = archives->data;
  }
  if (const Resource* bitmap = FindResource(resources, kRtBitmap, resource_id::kSplashBitmap)) configuration.splashBitmap = bitmap->data;
  // Every numbered icon and group-icon resource is collected, whatever its name or language.
  for (const Resource& r : resources) {
    if (!r.type.IsName() && (r.type.id == kRtIcon || r.type.id == kRtGroupIcon)) configuration.icon.push_back(r);
  }
  // An empty icon file from the group means the set is broken. With no icon resources at all the
  // check is skipped.
  if (!configuration.icon.empty() && IconFileFromResources(configuration.icon, resource_id::kIconGroup).empty()) {
    throw BuildError(fileName + ": malformed icon resources (group " + std::to_string(resource_id::kIconGroup) +
                     " is missing, or lists missing images or one image twice)");
  }
  if (const Resource* version = FindResource(resources, kRtVersion, resource_id::kVersionInfo)) {
    // A version resource that does not parse leaves the default version, with no warning.
    if (auto info = ReadVersionResource(version->data)) configuration.version = *info;
  }
  return configuration;
}
