#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The version-information resource: fixed numeric versions and the
// string values of one US-English, Windows-1252 string table (values are
// UTF-8 here; empty values are left out).
struct VersionInfo {
  std::array<std::uint16_t, 4> fileVersion{};
  std::array<std::uint16_t, 4> productVersion{};
  // Keys in the order they are written, e.g. {"CompanyName", "Tamo S.L."}.
  std::vector<std::pair<std::string, std::string>> strings;
};

std::vector<std::uint8_t> MakeVersionResource(const VersionInfo& info);
// Empty when the bytes are not a VS_VERSIONINFO block.
std::optional<VersionInfo> ReadVersionResource(const std::vector<std::uint8_t>& bytes);

// "1.2.3.4", "1.2" ...: one to four numbers from 0 to 65535; missing parts are 0.
std::optional<std::array<std::uint16_t, 4>> ParseVersionNumber(const std::string& text);
std::string FormatVersionNumber(const std::array<std::uint16_t, 4>& version);
