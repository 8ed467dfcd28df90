#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/builder/manifest.h"
#include "tools/builder/resources.h"

// Texts by string id, in the launcher's code page: Windows-1252 for
// CodePage::kSystem, UTF-8 for CodePage::kUtf8. Windows keeps them in RT_STRING
// blocks of 16 counted UTF-16 strings: block id/16 + 1, slot id % 16. An empty
// text and a missing one are the same (a zero count); a block with 16 empty
// slots is not written.
using StringTable = std::map<std::uint16_t, std::string>;

std::vector<Resource> MakeStringTableResources(const StringTable& table, CodePage codePage = CodePage::kSystem);

// Reads every RT_STRING block (any language; the first one met wins), giving
// only non-empty texts. Throws BuildError naming `fileName` on a truncated
// block or a text the code page cannot hold (Windows-1252; for UTF-8 an
// unpaired surrogate).
StringTable ReadStringTable(const std::vector<Resource>& resources, const std::string& fileName,
                            CodePage codePage = CodePage::kSystem);
