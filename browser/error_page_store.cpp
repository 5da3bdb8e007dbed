/*
 * Keeps the generated pages in a bounded queue, each under a random path, and answers lookups by
 * exact path. One mutex guards both the queue and the random source.
 */
#include "browser/error_page_store.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <utility>

#include "bridge/script_origin_policy.h"

namespace {

constexpr std::size_t kKeptPages = 32;
constexpr char kPathPrefix[] = "/page/";

struct Store {
  std::mutex mutex;
  std::random_device random;
  std::deque<std::pair<std::string, std::string>> pages;  // path, html; oldest first
};

Store& TheStore() {
  // Allocated and never deleted, so the store stays usable by threads that still run while statics
  // are destroyed.
  static auto* store = new Store();
  return *store;
}

std::string NewPath(std::random_device& random) {
  std::string path = kPathPrefix;
  // Four 32-bit draws, each printed as eight hex digits, give a 32-digit id; a draw of 26 prints
  // "0000001a".
  for (int i = 0; i < 4; ++i) {
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    path += part;
  }
  return path;
}

}  // namespace

std::string StoreErrorPage(std::string html) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  const std::string path = NewPath(store.random);
  store.pages.emplace_back(path, std::move(html));
  // At most 32 pages stay; the 33rd store drops the oldest, whose path then finds nothing.
  if (store.pages.size() > kKeptPages) store.pages.pop_front();
  return std::string(kErrorPageOrigin) + path;
}

std::optional<std::string> FindErrorPage(const std::string& path) {
  Store& store = TheStore();
  std::lock_guard lock(store.mutex);
  for (const auto& [kept, html] : store.pages) {
    if (kept == path) return html;
  }
  return std::nullopt;
}

bool IsErrorPageUrl(const std::string& url) {
  const std::string prefix = std::string(kErrorPageOrigin) + kPathPrefix;
  // Only the prefix is compared, so a forgotten page's address still counts.
  return url.compare(0, prefix.size(), prefix) == 0;
}
