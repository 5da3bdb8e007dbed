#include "cef/proxy/proxy_internal.h"

#include <glib.h>

#include <optional>

namespace cef_internal::proxy_detail {

std::string LowerHost(const std::string& host) {
  std::string lower = host;
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  return lower;
}

std::string ProxiedUrl(const HttpRequestHead& head) {
  if (head.target.rfind("http://", 0) == 0) return head.target;
  if (head.target.empty() || head.target[0] != '/') return std::string();
  const std::optional<std::string> host = FindHeader(head.headers, "Host");
  // An authority only: a name or address and a port, nothing that would
  // change where the rest of the address points.
  if (!host || host->empty() ||
      host->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") !=
          std::string::npos) {
    return std::string();
  }
  return "http://" + *host + head.target;
}

std::string TargetPath(const std::string& target) {
  if (target.starts_with("/")) return target;
  GUri* parsed = g_uri_parse(target.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return std::string();
  std::string path = g_uri_get_path(parsed);
  // Appended to the empty path, not assigned: GCC 12 takes the assignment
  // of a literal here for an overlapping copy (-Wrestrict) and fails the build.
  if (path.empty()) path.push_back('/');
  if (const char* query = g_uri_get_query(parsed)) path = path + "?" + query;
  g_uri_unref(parsed);
  return path;
}

bool HasNoBody(const HttpRequestHead& head) {
  if (FindHeader(head.headers, "Transfer-Encoding")) return false;
  const std::optional<std::string> length = FindHeader(head.headers, "Content-Length");
  return !length || *length == "0";
}

}  // namespace cef_internal::proxy_detail
