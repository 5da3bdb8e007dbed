#include "bridge/script_origin_policy.h"

#include <glib.h>

#include "core/config_info.h"
#include "win32/code_page.h"
#include "win32/profile.h"

namespace {

constexpr wchar_t kSection[] = L"ScriptBridge";
constexpr wchar_t kAllowedOrigins[] = L"AllowedOrigins";
constexpr win32::DWORD kMaxListChars = 4096;

std::string_view Trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

std::string UrlOrigin(std::string_view url) {
  const std::string text(Trim(url));
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
  if (!parsed) return {};
  std::string origin = "null";
  const char* host = g_uri_get_host(parsed);
  if (host && *host) {
    gchar* lowerHost = g_ascii_strdown(host, -1);
    gchar* lowerScheme = g_ascii_strdown(g_uri_get_scheme(parsed), -1);
    origin = std::string(lowerScheme) + "://" + lowerHost;
    g_free(lowerScheme);
    g_free(lowerHost);
    // A normalised URI reports the scheme's default port even when the text
    // had none; an origin names only another port.
    const int port = g_uri_get_port(parsed);
    const bool defaultPort = (origin.starts_with("https:") && port == 443) || (origin.starts_with("http:") && port == 80);
    if (port > 0 && !defaultPort) origin += ":" + std::to_string(port);
  }
  g_uri_unref(parsed);
  return origin;
}

ScriptOriginPolicy ScriptOriginPolicy::FromProgramConfig() {
  CConfigInfo& config = *g_programConfig;
  config.Load();
  const std::string mainSite = win32::WideToUtf8(config.GetText(ConfigKey::MainSiteUrl));
  const std::string frontEnd = win32::WideToUtf8(config.GetText(ConfigKey::InterceptAddressUrl));
  ScriptOriginPolicy policy{mainSite, frontEnd};
  policy.AllowList(win32::WideToUtf8(
      win32::GetPrivateProfileStringW(kSection, kAllowedOrigins, L"", kMaxListChars, config.GetPath())));
  return policy;
}

ScriptOriginPolicy::ScriptOriginPolicy(std::initializer_list<std::string_view> urls) {
  for (std::string_view url : urls) Allow(url);
  Allow(kErrorPageOrigin);
}

void ScriptOriginPolicy::AllowList(std::string_view list) {
  while (!list.empty()) {
    const auto end = list.find_first_of(";,");
    Allow(list.substr(0, end));
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
}

void ScriptOriginPolicy::Allow(std::string_view url) {
  const std::string origin = UrlOrigin(url);
  // A hostless origin ("null") would let every data: or file: document in.
  if (!origin.empty() && origin != "null") m_origins.insert(origin);
}

bool ScriptOriginPolicy::Allows(std::string_view origin) const {
  // Read again, so that "https://host" and "https://host:443" are one origin
  // whichever way the browser layer writes it.
  return m_origins.count(UrlOrigin(origin)) != 0;
}
