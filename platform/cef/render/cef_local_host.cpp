#include "cef/render/cef_local_host.h"

#include <glib.h>

#include <set>

#include "cef/cef_task.h"

namespace {

// Set once at the web process's start, before any page; empty in the
// browser process.
std::set<std::string> g_localHosts;

std::string Lower(const std::string& host) {
  gchar* lower = g_ascii_strdown(host.c_str(), static_cast<gssize>(host.size()));
  std::string result(lower);
  g_free(lower);
  return result;
}

}  // namespace

namespace cef_internal {

void SetRenderLocalHosts(const std::vector<std::string>& hosts) {
  g_localHosts.clear();
  for (const std::string& host : hosts) g_localHosts.insert(Lower(host));
}

}  // namespace cef_internal

bool CefIsLocalHost(const std::string& host) {
  CEF_REQUIRE_RENDERER_THREAD();
  return g_localHosts.count(Lower(host)) != 0;
}
