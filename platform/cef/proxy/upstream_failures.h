#pragma once
// Why the proxy could not reach a server, kept per "host:port" for a short
// while. Behind the proxy WebKit sees only that the proxy gave up on a
// request (a connection closed without an answer, a refused tunnel), which
// it reports as a failure or a cancellation with no cause; the browser side
// asks here for the cause of a failed load so the user sees "name not
// resolved" rather than a generic failure. Any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "cef/cef_types.h"

namespace cef_internal {

enum class UpstreamFailure {
  kNameNotResolved,
  kRefused,
  kTimedOut,
  kUnreachable,
  kReset,
  kEmptyResponse,
  kTls,
  kOther,
};

cef_errorcode_t NetErrorOfUpstreamFailure(UpstreamFailure failure);
// "host:port" as the records name a server: the host in lower case.
std::string UpstreamKey(const std::string& host, const std::string& port);

class UpstreamFailures {
 public:
  // The serial the next record gets: a load that notes it when it starts
  // takes only what failed after.
  uint64_t Mark() const;
  void Record(const std::string& key, UpstreamFailure failure);
  // The server answered: what failed there before is history.
  void Clear(const std::string& key);
  // The failure recorded for `key` at or after `since`, taken once.
  std::optional<UpstreamFailure> Take(const std::string& key, uint64_t since);

 private:
  struct Entry {
    uint64_t serial;
    UpstreamFailure failure;
  };
  // Failed servers nobody asked about (sub-resources) are dropped oldest first.
  static constexpr size_t kMaxEntries = 64;

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  uint64_t next_ = 1;
};

}  // namespace cef_internal
