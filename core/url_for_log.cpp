/*
 * Cuts the query and fragment, then drops everything from just after "://" through the last "@"
 * inside the authority.
 */
#include "core/url_for_log.h"

#include <algorithm>

std::wstring UrlForLog(std::wstring_view url) {
  url = url.substr(0, url.find_first_of(L"?#"));
  const auto scheme = url.find(L"://");
  if (scheme == std::wstring_view::npos) return std::wstring(url);
  const auto hostStart = scheme + 3;
  const auto authorityEnd = std::min(url.find(L'/', hostStart), url.size());
  const auto at = url.substr(0, authorityEnd).rfind(L'@');
  if (at == std::wstring_view::npos || at < hostStart) return std::wstring(url);
  return std::wstring(url.substr(0, hostStart)) + std::wstring(url.substr(at + 1));
}
