#pragma once

#include <string>
#include <string_view>

// Names that NTFS takes as one file: it compares names unit by unit in
// UTF-16 after mapping each unit to upper case with its own table, which
// holds simple one-to-one mappings only (no "ß" to "SS"). This gives the same
// key to every spelling of a name that differs only in that case, for the
// scripts whose letters have case in the Basic Multilingual Plane's common
// blocks (Latin, Greek, Coptic, Cyrillic, Armenian, Georgian, Glagolitic,
// Roman numerals, circled and full-width letters). `utf8` must be valid UTF-8.
std::u16string FileNameCaseKey(std::string_view utf8);

// One UTF-16 unit in upper case as NTFS maps it (the unit itself when it has
// no upper case in those blocks).
char16_t UpcaseUnit(char16_t unit);
