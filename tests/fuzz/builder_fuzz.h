#pragma once
// What the builder's fuzz targets share: the path of a launcher through
// vantrel-build, from reading it to reading back what was written.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "config/resource_ids.h"
#include "tools/builder/build_error.h"
#include "tools/builder/configuration.h"
#include "tools/builder/pe_image.h"
#include "tools/builder/resources.h"

// Stops the run with a finding: libFuzzer keeps the input.
[[noreturn]] inline void FuzzFinding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

// Reads `bytes` as a launcher the way --print does, then configures it the
// way a build does (adding the two resources that mark a launcher when they
// are missing), writes the result in memory and reads it back: what was
// written must read back exactly. Every refusal must be a BuildError.
inline void ExerciseLauncher(const std::vector<std::uint8_t>& bytes) {
  std::optional<PeImage> image;
  std::vector<Resource> resources;
  try {
    image.emplace(bytes, "fuzz.exe");
    resources = image->ReadResources();
  } catch (const BuildError&) {
    return;
  }
  try {
    LauncherConfiguration printed = ConfigurationFromResources(resources, "fuzz.exe");
    PrintConfiguration(printed);
  } catch (const BuildError&) {
  }
  for (std::uint16_t type : {std::uint16_t{kRtDialog}, std::uint16_t{kRtMessageTable}}) {
    std::uint16_t name = type == kRtDialog ? resource_id::kDetailsDialog : resource_id::kMessageTable;
    if (FindResource(resources, type, name) == nullptr) {
      Resource r;
      r.type = ResourceKey::Number(type);
      r.name = ResourceKey::Number(name);
      r.data = {1, 2, 3};
      resources.push_back(std::move(r));
    }
  }
  LauncherConfiguration configuration;
  configuration.strings[config_id::kMainClass] = "x";
  configuration.version.fileVersion = {1, 2, 3, 4};
  configuration.version.strings = {{"ProductName", "Fuzz"}};
  std::vector<Resource> merged;
  std::vector<std::uint8_t> written;
  try {
    merged = ApplyConfiguration(std::move(resources), configuration, "fuzz.exe");
    written = ConfiguredImage(*image, merged).ToBytes();
  } catch (const BuildError&) {
    return;
  }
  std::vector<Resource> back;
  try {
    back = PeImage(written, "out.exe").ReadResources();
  } catch (const BuildError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    FuzzFinding("the written launcher cannot be read back");
  }
  if (back.size() != merged.size()) FuzzFinding("the written launcher holds a different number of resources");
  for (std::size_t i = 0; i < back.size(); ++i) {
    const Resource& a = merged[i];
    const Resource& b = back[i];
    if (!(a.type == b.type) || !(a.name == b.name) || a.language != b.language || a.codePage != b.codePage ||
        a.data != b.data) {
      FuzzFinding("a written resource reads back differently");
    }
  }
}
