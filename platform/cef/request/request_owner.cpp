/*
 * Keeps each live browser's page under one mutex, keyed by the browser's identifier, and picks an
 * owner for a proxied URL by ranking those pages.
 */
#include "cef/request/request_owner.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "cef/uri_host.h"

namespace cef_internal {

namespace {

struct Page {
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefClient> client;
  std::string uri;  // without the fragment, which no request carries
  std::string host;
  uint64_t stamp = 0;
};

std::mutex g_mutex;
std::map<int, Page> g_pages;
uint64_t g_clock = 0;

std::string WithoutFragment(const std::string& uri) { return uri.substr(0, uri.find('#')); }

}  // namespace

void RecordBrowserPage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client, const std::string& uri) {
  if (!browser) return;
  std::lock_guard lock(g_mutex);
  Page& page = g_pages[browser->GetIdentifier()];
  page.browser = std::move(browser);
  page.client = std::move(client);
  page.uri = WithoutFragment(uri);
  page.host = HostOfUri(uri);
  // The shared counter makes a higher stamp mean a more recently recorded page.
  page.stamp = ++g_clock;
}

void ForgetBrowserPage(int browserId) {
  std::lock_guard lock(g_mutex);
  g_pages.erase(browserId);
}

RequestOwner OwnerOfRequest(const std::string& url) {
  const std::string target = WithoutFragment(url);
  const std::string host = HostOfUri(url);
  std::lock_guard lock(g_mutex);
  const Page* best = nullptr;
  int bestRank = -1;
  for (const auto& [id, page] : g_pages) {
    const int rank = page.uri == target ? 2 : (!host.empty() && page.host == host ? 1 : 0);
    // The first page always beats the starting rank of -1, so best is set before any tie compares
    // stamps; for example, two rank-1 pages stamped 3 and 5 give the one stamped 5.
    if (rank > bestRank || (rank == bestRank && page.stamp > best->stamp)) {
      best = &page;
      bestRank = rank;
    }
  }
  return best ? RequestOwner{best->browser, best->client} : RequestOwner{};
}

}  // namespace cef_internal
