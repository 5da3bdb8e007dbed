#pragma once
// Which documents get the script objects (render side, on the document's
// own security origin) and whose calls the browser side relays (on the
// origin of the calling view's page): only pages of the bank's own front end
// (the main site and the front-end base of the shipped Set.ini), of origins
// an administrator adds to the shipped Set.ini, and the client's own error
// pages. A page of any other origin - an advertisement frame, a site the
// user followed a link to, a sandboxed frame - sees no QnApp, VuzIdez,
// QniCFCA or QniProtect.
//
// Shipped Set.ini:
//   [MainSite] Url=https://bank.example/...         its origin is allowed; without
//                                                   it, the built-in default
//                                                   front end's (core/front_end_urls.h)
//   [InterceptAddress] Url=https://h5.bank.example  its origin is allowed
//   [ScriptBridge] AllowedOrigins=https://a.example;https://b.example:8443
#include <array>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>

// The host and origin the client's error pages are served from. The browser
// side answers that host itself and never lets it reach the network
// (browser/error_page_host.h): otherwise whoever answers the name in DNS
// and holds a certificate the system trusts would get the objects. What the
// browser side answers there without having made it (a page's own
// navigation to the host) comes as a sandboxed document, whose origin is
// "null", so only the pages the client generated have this origin. Should
// the host not be answered locally, the render side gives the origin nothing
// (CCefBrowserApp::MayUseExtensions).
inline constexpr std::string_view kErrorPageHost = "error.ridor.invalid";
inline constexpr std::string_view kErrorPageOrigin = "https://error.ridor.invalid";
static_assert(kErrorPageOrigin.substr(sizeof "https://" - 1) == kErrorPageHost);

// The QnApp functions the error pages' buttons call (continue past a
// certificate, close the client, minimise it): their origin gets no other,
// neither from the web process nor relayed by the browser side, so that
// nothing that might run there reaches the HMAC key, the machine's identity
// or the main window's other services.
inline constexpr std::array<std::string_view, 3> kErrorPageFunctions = {"Continue", "Exit", "Minimize"};
bool ErrorPageMayCall(std::string_view function);

// The origin of a URL written as the browser layer writes a frame's origin
// (CefOriginOfUrl): "scheme://host[:port]", host in lower case and the
// scheme's default port left out; "null" for a URL without a host (data:,
// file:, about:blank), "" for text that is no URL. Blanks around the URL
// are ignored.
std::string UrlOrigin(std::string_view url);

class ScriptOriginPolicy {
 public:
  // Reads the shipped Set.ini (g_programConfig).
  static ScriptOriginPolicy FromProgramConfig();
  // The origins of `urls` (empty or hostless ones are left out) and the
  // error pages' origin.
  explicit ScriptOriginPolicy(std::initializer_list<std::string_view> urls);
  void AllowList(std::string_view list);  // origins separated by ';' or ','

  // `origin` as the browser layer gives it (CefOriginOfUrl's form).
  bool Allows(std::string_view origin) const;

 private:
  void Allow(std::string_view url);
  std::set<std::string, std::less<>> m_origins;
};
