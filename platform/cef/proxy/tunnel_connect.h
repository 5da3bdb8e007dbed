#pragma once
// The upstream side of a CONNECT tunnel, reached without any wait that the
// proxy cannot end: the name is looked up on a thread of its own (getaddrinfo
// cannot be interrupted; the caller stops waiting for it and leaves it
// behind), and the connect runs without blocking under the same deadline.
#include <atomic>
#include <chrono>
#include <string>

#include "cef/proxy/upstream_failures.h"

namespace cef_internal {

// A connected, non-blocking socket to host:port, or -1: no address, no
// answer by `deadline`, `stopping` set or `wakeFd` readable (the proxy
// stops). An address (IPv4 or IPv6) needs no lookup. On -1 `why` says
// what failed (a stop says nothing).
int ConnectTunnelUpstream(const std::string& host, const std::string& port,
                          std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stopping, int wakeFd,
                          UpstreamFailure& why);

}  // namespace cef_internal
