#pragma once

#include <optional>
#include <string>

enum class ExecutionLevel { kAsInvoker, kHighestAvailable, kRequireAdministrator };
enum class DpiAwareness { kUnaware, kSystem, kPerMonitor, kPerMonitorV2 };
// The launcher's ANSI code page: UTF-8 (the manifest asks for it; Windows 10
// version 1903 and later honour that, older ones keep the system's), or the
// system's, where its texts are Windows-1252.
enum class CodePage { kSystem, kUtf8 };

struct ManifestSettings {
  ExecutionLevel executionLevel = ExecutionLevel::kAsInvoker;
  DpiAwareness dpiAwareness = DpiAwareness::kPerMonitorV2;
  CodePage codePage = CodePage::kSystem;
};

// The application manifest (UTF-8 XML) for these settings; the defaults give
// the launcher's own manifest (a configuration without `code-page` gets
// CodePage::kUtf8 instead).
std::string MakeManifest(const ManifestSettings& settings);
// The settings a manifest states, whoever wrote it: the execution level,
// the DPI awareness as Windows 10 reads it and whether the active code page
// is UTF-8; what it leaves out is what Windows assumes then. Empty when the
// text is not a well-formed XML document with an <assembly> root.
std::optional<ManifestSettings> ReadManifest(const std::string& text);

// Names used in configuration files ("asInvoker", "per-monitor-v2" ...).
const char* ExecutionLevelName(ExecutionLevel level);
const char* DpiAwarenessName(DpiAwareness awareness);
const char* CodePageName(CodePage codePage);
std::optional<ExecutionLevel> ExecutionLevelFromName(const std::string& name);
std::optional<DpiAwareness> DpiAwarenessFromName(const std::string& name);
std::optional<CodePage> CodePageFromName(const std::string& name);
