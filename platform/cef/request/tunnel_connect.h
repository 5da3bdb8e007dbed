#pragma once
// The upstream side of a CONNECT tunnel, reached without any wait that the
// proxy cannot end: the name is looked up on a thread of its own (getaddrinfo
// cannot be interrupted; the caller stops waiting for it and leaves it
// behind), and the connect runs without blocking under the same deadline.
#include <atomic>
#include <chrono>
#include <string>

namespace cef_internal {

// A connected, non-blocking socket to host:port, or -1: no address, no
// answer by `deadline`, `stopping` set or `wakeFd` readable (the proxy
// stops). An address (IPv4 or IPv6) needs no lookup.
int ConnectTunnelUpstream(const std::string& host, const std::string& port,
                          std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stopping,
                          int wakeFd);

}  // namespace cef_internal
