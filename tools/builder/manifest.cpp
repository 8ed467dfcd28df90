/*
 * Converts between the launcher's manifest settings and Windows application-manifest XML. Names
 * map to and from enum values by index in parallel tables, so each enum's order must match its
 * tables. MakeManifest writes a fixed manifest holding the chosen execution level, DPI mode and
 * code page, and ReadManifest recovers those three settings from a manifest's text. The reader is
 * a small tag scanner, not a full XML parser: it keeps open elements on a stack, checks their
 * nesting and a single assembly root, and reads only the few elements it knows, by local name.
 */
#include "tools/builder/manifest.h"

#include <string_view>
#include <vector>

namespace {

const char* const kLevelNames[] = {"asInvoker", "highestAvailable", "requireAdministrator"};
const char* const kDpiNames[] = {"unaware", "system", "per-monitor", "per-monitor-v2"};
const char* const kCodePageNames[] = {"system", "utf-8"};

// The <dpiAware> and <dpiAwareness> values each setting writes.
const char* const kDpiAware[] = {"false", "true", "true/pm", "true/pm"};
// Unaware and system write no <dpiAwareness>, so <dpiAware> alone carries them. Per-monitor-v2
// lists PerMonitor after it as the next choice.
const char* const kDpiAwareness[] = {nullptr, nullptr, "PerMonitor", "PerMonitorV2, PerMonitor"};

}  // namespace

// The value must be one of the enum's listed values; there is no range check.
const char* ExecutionLevelName(ExecutionLevel level) { return kLevelNames[static_cast<int>(level)]; }
const char* DpiAwarenessName(DpiAwareness awareness) { return kDpiNames[static_cast<int>(awareness)]; }

std::optional<ExecutionLevel> ExecutionLevelFromName(const std::string& name) {
  // An exact, case-sensitive match: "AsInvoker" is refused.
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
  // Indexes kDpiAware and kDpiAwareness in parallel.
  int dpi = static_cast<int>(settings.dpiAwareness);
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
      "  <assemblyIdentity type=\"win32\" name=\"Vantrel.Launcher\" version=\"1.0.0.0\"/>\n"
      "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
      "    <security>\n"
      "      <requestedPrivileges>\n"
      "        <requestedExecutionLevel level=\"";
  // The table's names go straight into the attribute and need no XML escaping.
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
  // Example: per-monitor (2) writes <dpiAware>true/pm</dpiAware> and
  // <dpiAwareness>PerMonitor</dpiAwareness>, while system (1) writes only
  // <dpiAware>true</dpiAware>.
  if (kDpiAwareness[dpi] != nullptr) {
    text += "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">";
    text += kDpiAwareness[dpi];
    text += "</dpiAwareness>\n";
  }
  // The element is written only for UTF-8; without it the system code page applies.
  if (settings.codePage == CodePage::kUtf8) {
    text += "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8</activeCodePage>\n";
  }
  text +=
      "    </windowsSettings>\n"
      "  </application>\n"
      "</assembly>\n";
  return text;
}

namespace {

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsXmlBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // ASCII-only folding: other bytes compare as they are.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// An element's name without its namespace prefix ("asmv3:application").
std::string_view LocalName(std::string_view name) {
  std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The value of attribute `name` in a start tag's text after its name; empty
// when it has none.
std::string_view Attribute(std::string_view attributes, std::string_view name) {
  // A name matches only at the start or after a blank, so "level" is not found inside "xlevel".
  // After a match come optional blanks, '=', optional blanks and a quote, or the search goes on.
  // The value runs to the next quote of the same kind, with no entity decoding.
  for (std::size_t at = 0; (at = attributes.find(name, at)) != std::string_view::npos; at += name.size()) {
    if (at > 0 && !IsXmlBlank(attributes[at - 1])) continue;
    std::size_t i = at + name.size();
    while (i < attributes.size() && IsXmlBlank(attributes[i])) ++i;
    if (i >= attributes.size() || attributes[i] != '=') continue;
    ++i;
    while (i < attributes.size() && IsXmlBlank(attributes[i])) ++i;
    if (i >= attributes.size() || (attributes[i] != '"' && attributes[i] != '\'')) continue;
    std::size_t end = attributes.find(attributes[i], i + 1);
    // An unclosed quote gives an empty value.
    if (end == std::string_view::npos) return {};
    return attributes.substr(i + 1, end - i - 1);
  }
  return {};
}

std::optional<DpiAwareness> DpiAwareFromText(std::string_view text) {
  text = Trim(text);
  if (EqualsIgnoringCase(text, "true")) return DpiAwareness::kSystem;
  if (EqualsIgnoringCase(text, "true/pm") || EqualsIgnoringCase(text, "per monitor")) return DpiAwareness::kPerMonitor;
  if (EqualsIgnoringCase(text, "false")) return DpiAwareness::kUnaware;
  return std::nullopt;
}

// <dpiAwareness> lists choices, the first one the system knows wins.
std::optional<DpiAwareness> DpiAwarenessFromText(std::string_view text) {
  // Example: "PerMonitorV2, PerMonitor" gives per-monitor-v2, while "Foo, System" passes over Foo
  // and gives system.
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view choice = Trim(text.substr(0, comma));
    if (EqualsIgnoringCase(choice, "PerMonitorV2")) return DpiAwareness::kPerMonitorV2;
    if (EqualsIgnoringCase(choice, "PerMonitor")) return DpiAwareness::kPerMonitor;
    if (EqualsIgnoringCase(choice, "System")) return DpiAwareness::kSystem;
    if (EqualsIgnoringCase(choice, "Unaware")) return DpiAwareness::kUnaware;
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ManifestSettings> ReadManifest(const std::string& whole) {
  std::string_view text = whole;
  // A UTF-8 byte order mark at the start is skipped.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // A manifest without these elements gets what Windows gives a program
  // without them: as invoker, unaware of DPI, the system's code page.
  ManifestSettings settings{ExecutionLevel::kAsInvoker, DpiAwareness::kUnaware, CodePage::kSystem};
  std::optional<DpiAwareness> dpiAware, dpiAwareness;
  // Views into `whole`, which outlives this call.
  std::vector<std::string_view> open;  // the names of the elements we are in
  bool rootSeen = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      // Only blanks outside the root element.
      if (open.empty() && !IsXmlBlank(text[i])) return std::nullopt;
      ++i;
      continue;
    }
    // Moves i past `end`, or to npos when `end` is not found, and the caller then returns nothing.
    auto skipPast = [&](std::string_view end) {
      std::size_t at = text.find(end, i);
      i = at == std::string_view::npos ? std::string_view::npos : at + end.size();
      return at != std::string_view::npos;
    };
    if (text.compare(i, 4, "<!--") == 0) {
      if (!skipPast("-->")) return std::nullopt;
      continue;
    }
    if (text.compare(i, 2, "<?") == 0) {
      if (!skipPast("?>")) return std::nullopt;
      continue;
    }
    if (text.compare(i, 9, "<![CDATA[") == 0) {
      // CDATA is allowed only inside an element, and it is skipped whole, so a '<' in it is not
      // read as a tag.
      if (open.empty() || !skipPast("]]>")) return std::nullopt;
      continue;
    }
    std::size_t end = text.find('>', i);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view tag = text.substr(i + 1, end - i - 1);
    i = end + 1;
    if (!tag.empty() && tag[0] == '/') {
      // A closing tag must name the innermost open element exactly, prefix included.
      if (open.empty() || Trim(tag.substr(1)) != open.back()) return std::nullopt;
      open.pop_back();
      continue;
    }
    // A trailing '/' marks an empty element, which is never pushed onto the stack.
    bool empty = !tag.empty() && tag.back() == '/';
    if (empty) tag.remove_suffix(1);
    std::size_t nameEnd = 0;
    while (nameEnd < tag.size() && !IsXmlBlank(tag[nameEnd])) ++nameEnd;
    std::string_view name = tag.substr(0, nameEnd);
    // Declarations such as DOCTYPE start with '!' and are refused.
    if (name.empty() || name[0] == '!') return std::nullopt;
    if (open.empty()) {
      // Only one root is allowed, and it must be assembly under any prefix.
      if (rootSeen || LocalName(name) != "assembly") return std::nullopt;
      rootSeen = true;
    }
    std::string_view local = LocalName(name);
    std::string_view content;
    if (!empty) {
      // The content is the text up to the next '<', that is, the element's leading text; an empty
      // element has none.
      std::size_t next = text.find('<', i);
      content = text.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
    }
    if (local == "requestedExecutionLevel") {
      std::string_view level = Attribute(tag.substr(nameEnd), "level");
      for (int l = 0; l < 3; ++l) {
        // An unknown level leaves the value set before it unchanged.
        if (level == kLevelNames[l]) settings.executionLevel = static_cast<ExecutionLevel>(l);
      }
    } else if (local == "dpiAware") {
      dpiAware = DpiAwareFromText(content);
    } else if (local == "dpiAwareness") {
      dpiAwareness = DpiAwarenessFromText(content);
    } else if (local == "activeCodePage") {
      // Any value other than UTF-8 means the system code page.
      settings.codePage = EqualsIgnoringCase(Trim(content), "UTF-8") ? CodePage::kUtf8 : CodePage::kSystem;
    }
    // Elements count by local name wherever they appear in the tree.
    if (!empty) open.push_back(name);
  }
  // Text with no root, or with an element left open, gives nothing.
  if (!rootSeen || !open.empty()) return std::nullopt;
  // Windows 10 1607 and later read <dpiAwareness> first, older ones only <dpiAware>.
  if (dpiAwareness) {
    settings.dpiAwareness = *dpiAwareness;
  } else if (dpiAware) {
    settings.dpiAwareness = *dpiAware;
  }
  return settings;
}
