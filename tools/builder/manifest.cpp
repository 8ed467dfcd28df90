#include "tools/builder/manifest.h"

namespace {

const char* const kLevelNames[] = {"asInvoker", "highestAvailable", "requireAdministrator"};
const char* const kDpiNames[] = {"unaware", "system", "per-monitor", "per-monitor-v2"};
const char* const kCodePageNames[] = {"system", "utf-8"};

// The <dpiAware> and <dpiAwareness> values each setting writes.
const char* const kDpiAware[] = {"false", "true", "true/pm", "true/pm"};
const char* const kDpiAwareness[] = {nullptr, nullptr, "PerMonitor", "PerMonitorV2, PerMonitor"};

}  // namespace

const char* ExecutionLevelName(ExecutionLevel level) { return kLevelNames[static_cast<int>(level)]; }
const char* DpiAwarenessName(DpiAwareness awareness) { return kDpiNames[static_cast<int>(awareness)]; }

std::optional<ExecutionLevel> ExecutionLevelFromName(const std::string& name) {
  for (int i = 0; i < 3; ++i) {
    if (name == kLevelNames[i]) return static_cast<ExecutionLevel>(i);
  }
  return std::nullopt;
}

const char* CodePageName(CodePage codePage) { return kCodePageNames[static_cast<int>(codePage)]; }

std::optional<CodePage> CodePageFromName(const std::string& name) {
  for (int i = 0; i < 2; ++i) {
    if (name == kCodePageNames[i]) return static_cast<CodePage>(i);
  }
  return std::nullopt;
}

std::optional<DpiAwareness> DpiAwarenessFromName(const std::string& name) {
  for (int i = 0; i < 4; ++i) {
    if (name == kDpiNames[i]) return static_cast<DpiAwareness>(i);
  }
  return std::nullopt;
}

std::string MakeManifest(const ManifestSettings& settings) {
  int dpi = static_cast<int>(settings.dpiAwareness);
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
      "  <assemblyIdentity type=\"win32\" name=\"Vantrel.Launcher\" version=\"1.0.0.0\"/>\n"
      "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
      "    <security>\n"
      "      <requestedPrivileges>\n"
      "        <requestedExecutionLevel level=\"";
  text += ExecutionLevelName(settings.executionLevel);
  text +=
      "\" uiAccess=\"false\"/>\n"
      "      </requestedPrivileges>\n"
      "    </security>\n"
      "  </trustInfo>\n"
      "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\n"
      "    <application>\n"
      "      <supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>\n"
      "      <supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>\n"
      "      <supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>\n"
      "      <supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>\n"
      "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\n"
      "    </application>\n"
      "  </compatibility>\n"
      "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
      "    <windowsSettings>\n"
      "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">";
  text += kDpiAware[dpi];
  text += "</dpiAware>\n";
  if (kDpiAwareness[dpi] != nullptr) {
    text += "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">";
    text += kDpiAwareness[dpi];
    text += "</dpiAwareness>\n";
  }
  if (settings.codePage == CodePage::kUtf8) {
    text += "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>\n";
  }
  text +=
      "    </windowsSettings>\n"
      "  </application>\n"
      "</assembly>\n";
  return text;
}

std::optional<ManifestSettings> ReadManifest(const std::string& text) {
  for (int level = 0; level < 3; ++level) {
    for (int dpi = 0; dpi < 4; ++dpi) {
      for (int codePage = 0; codePage < 2; ++codePage) {
        ManifestSettings settings{static_cast<ExecutionLevel>(level), static_cast<DpiAwareness>(dpi),
                                  static_cast<CodePage>(codePage)};
        if (MakeManifest(settings) == text) return settings;
      }
    }
  }
  return std::nullopt;
}
