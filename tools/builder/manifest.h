#pragma once

#include <optional>
#include <string>

enum class ExecutionLevel { kAsInvoker, kHighestAvailable, kRequireAdministrator };
enum class DpiAwareness { kUnaware, kSystem, kPerMonitor, kPerMonitorV2 };

struct ManifestSettings {
  ExecutionLevel executionLevel = ExecutionLevel::kAsInvoker;
  DpiAwareness dpiAwareness = DpiAwareness::kPerMonitorV2;
};

// The application manifest (UTF-8 XML) for these settings; the defaults give
// the launcher's own manifest.
std::string MakeManifest(const ManifestSettings& settings);
// The settings a manifest states; empty when it is not one MakeManifest writes.
std::optional<ManifestSettings> ReadManifest(const std::string& text);

// Names used in configuration files ("asInvoker", "per-monitor-v2" ...).
const char* ExecutionLevelName(ExecutionLevel level);
const char* DpiAwarenessName(DpiAwareness awareness);
std::optional<ExecutionLevel> ExecutionLevelFromName(const std::string& name);
std::optional<DpiAwareness> DpiAwarenessFromName(const std::string& name);
