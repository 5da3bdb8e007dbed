#include "cef/uri_host.h"

#include <glib.h>

namespace cef_internal {

std::string HostOfUri(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return std::string();
  std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  g_uri_unref(parsed);
  return host;
}

}  // namespace cef_internal
