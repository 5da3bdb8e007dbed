#include "core/front_end_urls.h"

#include "core/config_info.h"

namespace {

FrontEndUrl SettingOrDefault(const CConfigInfo& shipped, ConfigKey key, const wchar_t* builtInPath) {
  std::wstring url = shipped.GetText(key);
  if (!url.empty()) return {std::move(url), true};
  return {std::wstring(kDefaultFrontEnd) + builtInPath, false};
}

}  // namespace

FrontEndUrl EffectiveMainSiteUrl(const CConfigInfo& shipped) {
  return SettingOrDefault(shipped, ConfigKey::MainSiteUrl, L"/view-rire/#!/login?bankId=100");
}

FrontEndUrl EffectiveUpdateSiteUrl(const CConfigInfo& shipped) {
  return SettingOrDefault(
      shipped, ConfigKey::UpdateSiteUrl,
      L"/gw-nbs/at/eaip-ecommon/PCVersionList/Query.json?version=1.0.0&channel=RIRE&PartyId=ougc_jvqi_7");
}
