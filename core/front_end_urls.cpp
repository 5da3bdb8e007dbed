#include "core/front_end_urls.h"

#include <cwctype>
#include <mutex>
#include <optional>

#include "core/config_info.h"
#include "core/logger.h"
#include "core/string_convert.h"
#include "net/url_parts.h"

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

bool IsLoopbackHost(std::wstring_view host) {
  std::wstring lower(host);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  if (lower == L"localhost" || lower == L"[::1]") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (!lower.starts_with(L"127.")) return false;
  int parts = 1;
  for (wchar_t c : lower) {
    if (c == L'.') {
      ++parts;
    } else if (c < L'0' || c > L'9') {
      return false;
    }
  }
  return parts == 4;
}

bool IsSecureSiteUrl(const std::wstring& url) {
  // Read by the parser the requests are made with, so the host judged here
  // is the one connected to; an address with a user part is none.
  const std::optional<net::UrlParts> parts = net::ParseUrl(CStringToUtf8(url));
  if (!parts) return false;
  if (parts->secure) return true;
  const std::wstring host = Utf8ToWString(parts->server);
  return IsLoopbackHost(host.find(L':') == std::wstring::npos ? host : L"[" + host + L"]");
}

FrontEndUrl EffectiveUpdateSiteUrl(const CConfigInfo& shipped) {
  // Installers and patches are trusted through the digests in the service's
  // answer: an answer that anyone on the way could write is no check at all.
  const std::wstring setting = shipped.GetText(ConfigKey::UpdateSiteUrl);
  if (!setting.empty() && !IsSecureSiteUrl(setting)) {
    static std::once_flag logged;
    std::call_once(logged, [] {
      WriteLog(L"UpdateSite", L"refused: the update service must be an https address, without a user part");
    });
    return {};
  }
  return SettingOrDefault(
      shipped, ConfigKey::UpdateSiteUrl,
      L"/gw-nbs/at/eaip-ecommon/PCVersionList/Query.json?version=1.0.0&channel=RIRE&PartyId=ougc_jvqi_7");
}
