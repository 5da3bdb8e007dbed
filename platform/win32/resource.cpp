/*
 * Keeps the registered resource tables in a list behind a reader-writer mutex: registration and
 * truncation take it exclusively, while lookups share it and scan from the newest table to the
 * oldest, so an entry in a later table overrides an earlier one.
 */
#include "win32/resource.h"

#include <mutex>
#include <shared_mutex>
#include <vector>
#include <wctype.h>

namespace win32 {
namespace {

std::shared_mutex g_tablesMutex;
std::vector<std::span<const ResourceEntry>>& Tables() {
  static std::vector<std::span<const ResourceEntry>> tables;
  return tables;
}

bool SameNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Names are compared one character at a time after towupper.
    if (towupper(a[i]) != towupper(b[i])) return false;
  }
  return true;
}

}  // namespace

void RegisterResources(std::span<const ResourceEntry> entries) {
  std::unique_lock lock(g_tablesMutex);
  Tables().push_back(entries);
}

void TruncateResourceTables(std::size_t keep) {
  std::unique_lock lock(g_tablesMutex);
  // resize only ever shrinks here; a keep larger than the count leaves the list unchanged.
  if (Tables().size() > keep) Tables().resize(keep);
}

std::size_t ResourceTableCount() {
  std::shared_lock lock(g_tablesMutex);
  return Tables().size();
}

std::optional<std::span<const unsigned char>> FindResource(const ResourceId& id, std::wstring_view type) {
  std::shared_lock lock(g_tablesMutex);
  const auto& tables = Tables();
  for (auto table = tables.rbegin(); table != tables.rend(); ++table) {
    for (const ResourceEntry& entry : *table) {
      // Entries without data are skipped, so they never hide an entry in an older table.
      if (entry.data == nullptr || !SameNoCase(entry.type, type)) continue;
      // A numeric id matches only entries whose name is empty.
      const bool match =
          id.IsNumber() ? (entry.name[0] == L'\0' && entry.id == id.Number()) : SameNoCase(entry.name, id.Name());
      if (match) return std::span<const unsigned char>(entry.data, entry.size);
    }
  }
  return std::nullopt;
}

}  // namespace win32
