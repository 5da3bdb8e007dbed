#include "cef/uri_host.h"

#include <glib.h>

#include <string_view>

namespace cef_internal {

std::string HostOfUri(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return std::string();
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  g_uri_unref(parsed);
  return host;
}

}  // namespace cef_internal

namespace {

std::string Lower(const char* text) {
  gchar* lower = g_ascii_strdown(text, -1);
  std::string result(lower);
  g_free(lower);
  return result;
}

bool IsDefaultPort(std::string_view scheme, int port) {
  return (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
}

}  // namespace

std::string CefOriginOfUrl(const std::string& url) {
  // Normalising fills in the scheme's default port whether or not the text
  // named it, so "https://host" and "https://host:443" read alike; the
  // default is then left out again, as an origin's text has it.
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
  if (!parsed) return std::string();
  std::string origin = "null";
  const char* host = g_uri_get_host(parsed);
  if (host && *host) {
    const std::string scheme = Lower(g_uri_get_scheme(parsed));
    origin = scheme + "://" + Lower(host);
    const int port = g_uri_get_port(parsed);
    if (port > 0 && !IsDefaultPort(scheme, port)) origin += ":" + std::to_string(port);
  }
  g_uri_unref(parsed);
  return origin;
}
