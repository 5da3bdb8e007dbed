#include "browser/resource_filter.h"

#include <algorithm>
#include <utility>

#include "core/config_info.h"
#include "core/paths.h"
#include "win32/code_page.h"

namespace {

struct DeploymentEntry {
  ConfigKey key;
  const char* builtIn;
};

// The deployment's servers, as the shipped Set.ini names them by default.
constexpr DeploymentEntry kDeploymentEntries[] = {
    {ConfigKey::ResourceFilterToken, "qnrsahlo"},
    {ConfigKey::ResourceFilterProtectOrigin, "https://protect.example.com"},
    {ConfigKey::ResourceFilterStorageOrigin1, "https://files-a.storage.example.com"},
    {ConfigKey::ResourceFilterStorageOrigin2, "https://files-b.storage.example.com"},
    {ConfigKey::ResourceFilterDownloadOrigin, "http://download.example.com:8080"},
};

// Local and developer pages, test pages, blobs and files: nothing the
// package could answer.
constexpr const char* kFixedEntries[] = {"https://127.0.0.1", "chrome-devtools://", "js_test", "blob:", "file:///"};

}  // namespace

CResourceLoadFilter CResourceLoadFilter::FromSettings(const CConfigInfo& shipped) {
  std::vector<std::string> entries;
  // In the list's order: the token and the vendor's site, the fixed
  // entries, the buckets and the download server.
  const auto deployment = [&](std::size_t i) {
    const std::wstring value = shipped.GetText(kDeploymentEntries[i].key);
    entries.push_back(value.empty() ? kDeploymentEntries[i].builtIn : win32::WideToUtf8(value));
  };
  deployment(0);
  deployment(1);
  for (const char* fixed : kFixedEntries) entries.emplace_back(fixed);
  deployment(2);
  deployment(3);
  deployment(4);
  return CResourceLoadFilter(std::move(entries));
}

CResourceLoadFilter CResourceLoadFilter::FromShippedSettings() {
  CConfigInfo shipped(GetModuleDirFilePath(L"Set.ini"));
  shipped.Load();
  return FromSettings(shipped);
}

CResourceLoadFilter::CResourceLoadFilter(std::vector<std::string> entries) : m_entries(std::move(entries)) {
  std::erase_if(m_entries, [](const std::string& entry) { return entry.empty(); });
}

bool CResourceLoadFilter::Bypasses(std::string_view url) const {
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [&](const std::string& entry) { return url.find(entry) != std::string_view::npos; });
}
