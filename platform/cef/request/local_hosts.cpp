/*
 * Keeps a process-wide set of lowercased host names under one mutex, and answers case-insensitive
 * questions about hosts and URLs against it. It also builds the 404 handler used for those hosts.
 */
#include "cef/request/local_hosts.h"

#include <glib.h>

#include <mutex>
#include <set>

#include "cef/request/cef_stream.h"
#include "cef/request/cef_stream_resource_handler.h"
#include "cef/uri_host.h"

namespace cef_internal {

namespace {

std::mutex g_mutex;
// Names are stored lowercased, and lookups lowercase too. Empty names are never stored and never
// match.
std::set<std::string> g_hosts;

std::string Lower(const std::string& host) {
  gchar* lower = g_ascii_strdown(host.c_str(), static_cast<gssize>(host.size()));
  std::string result(lower);
  g_free(lower);
  return result;
}

constexpr char kNotFoundBody[] = "<!DOCTYPE html><title>Not Found</title><p>Not Found</p>";

}  // namespace

void AddLocalHost(const std::string& host) {
  if (host.empty()) return;
  std::lock_guard lock(g_mutex);
  g_hosts.insert(Lower(host));
}

bool IsLocalHost(const std::string& host) {
  if (host.empty()) return false;
  std::lock_guard lock(g_mutex);
  return g_hosts.count(Lower(host)) != 0;
}

bool IsLocalUrl(const std::string& url) { return IsLocalHost(HostOfUri(url)); }

std::vector<std::string> LocalHosts() {
  std::lock_guard lock(g_mutex);
  return {g_hosts.begin(), g_hosts.end()};
}

CefRefPtr<CefResourceHandler> LocalNotFound() {
  // Subtracting one from sizeof leaves out the terminating zero. The sandbox policy gives the page
  // an opaque origin.
  return new CefStreamResourceHandler(404, "Not Found", "text/html", {{"Content-Security-Policy", "sandbox"}},
                                      CefStreamReader::CreateForData(kNotFoundBody, sizeof kNotFoundBody - 1));
}

}  // namespace cef_internal
