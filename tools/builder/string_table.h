#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/builder/resources.h"

// Texts by string id, in Windows-1252. Windows keeps them in RT_STRING
// blocks of 16 counted UTF-16 strings: block id/16 + 1, slot id % 16. An empty
// text and a missing one are the same (a zero count); a block with 16 empty
// slots is not written.
using StringTable = std::map<std::uint16_t, std::string>;

std::vector<Resource> MakeStringTableResources(const StringTable& table);

// Reads every RT_STRING block (any language; the first one met wins), giving
// only non-empty texts. Throws BuildError naming `fileName` on a truncated
// block or a text Windows-1252 cannot hold.
StringTable ReadStringTable(const std::vector<Resource>& resources, const std::string& fileName);
