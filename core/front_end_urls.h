#pragma once
// The addresses the client starts from, decided in one place for the main
// window, the update service and the script-origin policy: the shipped
// Set.ini's setting when it names one, else the built-in default front end's.
//
//   [MainSite] Url=<the page the main browser opens>
//   [UpdateSite] Url=<the update service's version query>
#include <string>
#include <string_view>

class CConfigInfo;

// The built-in default front-end server; a deployment names its own in the
// shipped Set.ini.
inline constexpr wchar_t kDefaultFrontEnd[] = L"https://frontend.ridor.invalid:3443";

struct FrontEndUrl {
  std::wstring url;
  bool fromSettings = false;  // false: the built-in default
};

// From `shipped` as last loaded (the caller loads it right before).
FrontEndUrl EffectiveMainSiteUrl(const CConfigInfo& shipped);
// An update service named by a plain http:// address (loopback hosts aside)
// is refused: the answer is then empty and not from the settings, and the
// log says so once.
FrontEndUrl EffectiveUpdateSiteUrl(const CConfigInfo& shipped);

// True for an https:// address, or an http:// one on a loopback host
// (localhost, 127.x.x.x, [::1]), as the requests' own parser (net::ParseUrl)
// reads it; false for any address with a user part.
bool IsSecureSiteUrl(const std::wstring& url);
// localhost, [::1] or 127.x.x.x (any case).
bool IsLoopbackHost(std::wstring_view host);
