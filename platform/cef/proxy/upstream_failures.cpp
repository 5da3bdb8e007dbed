/*
 * Maps each kind of upstream failure to a CEF net error, and keeps a mutex-guarded table holding
 * the latest failure per lower-cased "host:port", each stamped with a rising serial. A load notes
 * Mark() when it starts. The proxy calls Record when a server fails and Clear when it answers.
 * Take then returns a failure only if its serial is at or after that mark, and removes it.
 */
#include "cef/proxy/upstream_failures.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace cef_internal {

namespace {

// Searched in order by NetErrorOfUpstreamFailure; any kind not listed here falls back to
// ERR_CONNECTION_FAILED.
constexpr std::pair<UpstreamFailure, cef_errorcode_t> kNetErrors[] = {
    {UpstreamFailure::kNameNotResolved, ERR_NAME_NOT_RESOLVED},
    {UpstreamFailure::kRefused, ERR_CONNECTION_REFUSED},
    {UpstreamFailure::kTimedOut, ERR_CONNECTION_TIMED_OUT},
    {UpstreamFailure::kUnreachable, ERR_ADDRESS_UNREACHABLE},
    {UpstreamFailure::kReset, ERR_CONNECTION_RESET},
    {UpstreamFailure::kEmptyResponse, ERR_EMPTY_RESPONSE},
    {UpstreamFailure::kTls, ERR_SSL_PROTOCOL_ERROR},
    {UpstreamFailure::kOther, ERR_CONNECTION_FAILED},
};

}  // namespace

cef_errorcode_t NetErrorOfUpstreamFailure(UpstreamFailure failure) {
  for (const auto& [kind, code] : kNetErrors) {
    if (kind == failure) return code;
  }
  return ERR_CONNECTION_FAILED;
}

// Only ASCII letters are lowered and the port is kept as given: "Example.COM" with "443" gives
// "example.com:443".
std::string UpstreamKey(const std::string& host, const std::string& port) {
  gchar* lower = g_ascii_strdown(host.c_str(), -1);
  std::string key = std::string(lower) + ":" + port;
  g_free(lower);
  return key;
}

uint64_t UpstreamFailures::Mark() const {
  std::lock_guard lock(mutex_);
  return next_;
}

void UpstreamFailures::Record(const std::string& key, UpstreamFailure failure) {
  if (key.empty()) return;
  std::lock_guard lock(mutex_);
  // Recording a key again replaces its entry with a new serial, so it counts as the newest.
  entries_[key] = Entry{next_++, failure};
  // The 65th distinct key evicts the entry with the smallest serial; the one just added has the
  // largest, so it is never the one dropped.
  if (entries_.size() <= kMaxEntries) return;
  entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                  [](const auto& a, const auto& b) { return a.second.serial < b.second.serial; }));
}

void UpstreamFailures::Clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

std::optional<UpstreamFailure> UpstreamFailures::Take(const std::string& key, uint64_t since) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  // A failure older than `since` is not returned and stays in the table.
  if (found == entries_.end() || found->second.serial < since) return std::nullopt;
  const UpstreamFailure failure = found->second.failure;
  entries_.erase(found);
  return failure;
}

}  // namespace cef_internal
