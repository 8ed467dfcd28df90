/*
 * Orders and finds resources: operator< gives the entry order within one directory, SortResources
 * applies it by type, then name, then language, and FindResource scans the list in order.
 */
#include "tools/builder/resources.h"

#include <algorithm>
#include <tuple>

namespace {
// Folds only ASCII a to z, so every other character compares by its code unit.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
}  // namespace

const std::u16string& ResourceKey::NameText() const {
  static const std::u16string kNone;
  return text ? *text : kNone;
}

bool operator<(const ResourceKey& a, const ResourceKey& b) {
  if (a.IsName() != b.IsName()) return a.IsName();
  if (!a.IsName()) return a.id < b.id;
  if (a.text == b.text) return false;
  const std::u16string& x = *a.text;
  const std::u16string& y = *b.text;
  std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    char16_t p = Upper(x[i]), q = Upper(y[i]);
    if (p != q) return p < q;
  }
  if (x.size() != y.size()) return x.size() < y.size();
  // Names equal but for case fall back to exact code-unit order, so u"ABC" sorts before u"abc".
  return x < y;
}

void SortResources(std::vector<Resource>& resources) {
  // Stable, so resources with equal type, name and language keep their input order.
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    if (!(a.type == b.type)) return a.type < b.type;
    if (!(a.name == b.name)) return a.name < b.name;
    return a.language < b.language;
  });
}

const Resource* FindResource(const std::vector<Resource>& resources, std::uint16_t type, std::uint16_t name) {
  for (const Resource& r : resources) {
    // A named type or a named name never matches, however its id is set.
    if (!r.type.IsName() && r.type.id == type && !r.name.IsName() && r.name.id == name) return &r;
  }
  return nullptr;
}
