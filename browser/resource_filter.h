#pragma once
// The requests that never go to a browser's resource manager: addresses that
// hold one of a short list of texts (local and developer pages, blobs and
// files, and the deployment's outside servers) go to the network as they
// are. Immutable once made, so TID_IO reads it without a lock.
#include <string>
#include <string_view>
#include <vector>

class CConfigInfo;

class CResourceLoadFilter {
 public:
  // The fixed entries and the deployment's from `shipped` as loaded; a
  // deployment setting left empty keeps its built-in value.
  static CResourceLoadFilter FromSettings(const CConfigInfo& shipped);
  // The fixed entries and the shipped Set.ini's, read now.
  static CResourceLoadFilter FromShippedSettings();

  explicit CResourceLoadFilter(std::vector<std::string> entries);

  // True when any entry occurs anywhere in `url`.
  bool Bypasses(std::string_view url) const;
  const std::vector<std::string>& Entries() const { return m_entries; }

 private:
  std::vector<std::string> m_entries;  // none empty: an empty text would occur in every address
};
