/*
 * Builds the set of origins allowed to use the script objects and answers whether an origin is in
 * it. Every URL, whether given to the constructor or taken from the configured list, is reduced by
 * UrlOrigin before it is stored. As a result, Allows compares origins exactly in the form the
 * browser layer writes. The constructor adds the error pages' origin after the given URLs.
 */
#include "bridge/script_origin_policy.h"

#include "cef/uri_host.h"
#include "core/config_info.h"
#include "core/front_end_urls.h"
#include "win32/code_page.h"

namespace {

std::string_view Trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

bool ErrorPageMayCall(std::string_view function) {
  for (std::string_view allowed : kErrorPageFunctions) {
    if (allowed == function) return true;
  }
  return false;
}

std::string UrlOrigin(std::string_view url) { return CefOriginOfUrl(std::string(Trim(url))); }

ScriptOriginPolicy ScriptOriginPolicy::FromProgramConfig() {
  CConfigInfo& config = *g_programConfig;
  config.Load();
  // The page the main window opens, also when that is the built-in default.
  const std::string mainSite = win32::WideToUtf8(EffectiveMainSiteUrl(config).url);
  const std::string frontEnd = win32::WideToUtf8(config.GetText(ConfigKey::InterceptAddressUrl));
  ScriptOriginPolicy policy{mainSite, frontEnd};
  policy.AllowList(win32::WideToUtf8(config.GetText(ConfigKey::ScriptBridgeAllowedOrigins)));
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

// m_origins uses std::less<>, so the string_view is looked up without building a std::string.
bool ScriptOriginPolicy::Allows(std::string_view origin) const { return m_origins.count(origin) != 0; }
