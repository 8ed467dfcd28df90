#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/builder/resources.h"

// A .bmp file's bitmap resource: the file without its 14-byte file header
// (the info header, palette and pixels). Throws BuildError with `problem`
// wording when the file is not a Windows BMP with a 40-byte or larger info
// header whose pixels lie inside the file.
std::vector<std::uint8_t> BitmapResourceFromFile(const std::vector<std::uint8_t>& file, std::string& problem);
// The .bmp file for a bitmap resource.
std::vector<std::uint8_t> BitmapFileFromResource(const std::vector<std::uint8_t>& resource);

// An .ico file as RT_ICON resources 1..n (one per image, in file order) and
// RT_GROUP_ICON `groupId` listing them. Empty with `problem` set when the
// file is not an icon file.
std::vector<Resource> IconResourcesFromFile(const std::vector<std::uint8_t>& file, std::uint16_t groupId,
                                            std::string& problem);
// The .ico file of group `groupId`; empty when the group or an image is
// missing, or the group lists one image twice.
std::vector<std::uint8_t> IconFileFromResources(const std::vector<Resource>& resources, std::uint16_t groupId);
