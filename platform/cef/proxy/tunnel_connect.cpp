/*
 * Resolves a tunnel's host and connects a non-blocking TCP socket to it, both bounded by a
 * deadline, the stop flag and the wake descriptor, and reports the cause of a failure through
 * `why`. A name is looked up by getaddrinfo on a detached thread that shares a Lookup with the
 * caller through shared_ptr. The caller can therefore give up while the thread still finishes and
 * later frees its result. A global counter caps how many such threads exist. Literal addresses
 * skip the thread, and ConnectWithin tries each resolved address in order.
 */
#include "cef/proxy/tunnel_connect.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace cef_internal {

namespace {

using Clock = std::chrono::steady_clock;

// Name lookups of tunnels under way at once; each has a thread of its own
// that a stop does not wait for.
constexpr int kMaxLookups = 8;

struct AddressesFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using Addresses = std::unique_ptr<addrinfo, AddressesFree>;

// One name lookup on a thread of its own, so that its caller can stop
// waiting (deadline, stop) while getaddrinfo cannot be interrupted.
struct Lookup {
  // Guards finished and found, which the lookup thread writes and the caller reads.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  Addresses found;
};

// Counts lookup threads still running, including those whose caller has already given up.
std::atomic<int> g_lookups{0};

Addresses Resolve(const std::string& host, const std::string& port, Clock::time_point deadline,
                  const std::atomic<bool>& stopping, UpstreamFailure& why) {
  // The default cause, left in place when a finished lookup found nothing.
  why = UpstreamFailure::kNameNotResolved;
  // An address needs no lookup, and no thread.
  unsigned char address[sizeof(in6_addr)];
  if (inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    return Addresses(getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0 ? found : nullptr);
  }
  // fetch_add returns the count before this lookup. With 8 threads running, the ninth caller sees
  // 8, undoes its increment and fails at once.
  if (g_lookups.fetch_add(1) >= kMaxLookups) {
    --g_lookups;
    why = UpstreamFailure::kOther;
    return nullptr;
  }
  auto lookup = std::make_shared<Lookup>();
  try {
    // The lambda holds copies of host, port and the shared Lookup, so it stays valid after Resolve
    // returns.
    std::thread([lookup, host, port] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_NUMERICSERV;
      addrinfo* found = nullptr;
      if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) found = nullptr;
      --g_lookups;
      std::lock_guard lock(lookup->mutex);
      lookup->found.reset(found);
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // If the thread could not be started, the slot it took is given back.
    --g_lookups;
    why = UpstreamFailure::kOther;
    return nullptr;
  }
  std::unique_lock lock(lookup->mutex);
  // The stop flag is never signalled through the condition variable, so the wait runs in 50 ms
  // slices to notice it.
  while (!lookup->finished && !stopping && Clock::now() < deadline) {
    lookup->done.wait_for(lock, std::chrono::milliseconds(50));
  }
  // An unfinished lookup counts as timed out, even when the cause was a stop. found is then empty.
  if (!lookup->finished) why = UpstreamFailure::kTimedOut;
  return std::move(lookup->found);
}

// A connect that ends at the deadline or when `wakeFd` becomes readable.
UpstreamFailure FailureOfErrno(int error) {
  switch (error) {
    case ECONNREFUSED:
      return UpstreamFailure::kRefused;
    case ETIMEDOUT:
      return UpstreamFailure::kTimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EADDRNOTAVAIL:
      return UpstreamFailure::kUnreachable;
    case ECONNRESET:
      return UpstreamFailure::kReset;
    default:
      return UpstreamFailure::kOther;
  }
}

// The last address's failure stands for all of them.
int ConnectWithin(const addrinfo* addresses, Clock::time_point deadline, int wakeFd, UpstreamFailure& why) {
  why = UpstreamFailure::kOther;
  for (const addrinfo* at = addresses; at; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) continue;
    // A non-blocking connect that succeeds at once is returned directly.
    if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) return fd;
    why = FailureOfErrno(errno);
    bool connected = false;
    bool giveUp = false;
    // Any error other than EINPROGRESS closes this socket and moves on to the next address,
    // keeping that error's cause.
    if (errno == EINPROGRESS) {
      for (;;) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The deadline covers all addresses together, so once it passes none of the rest is tried.
        if (left <= 0) {
          why = UpstreamFailure::kTimedOut;
          giveUp = true;
          break;
        }
        // Each poll lasts at most one second before the time left is worked out again.
        const int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno == EINTR) continue;
        // A wake-up or a poll error abandons this address and every one after it.
        if (ready < 0 || fds[1].revents) {
          giveUp = true;
          break;
        }
        if (fds[0].revents) {
          int error = 0;
          socklen_t size = sizeof error;
          // Writability alone does not show success; SO_ERROR holds the outcome of the connect,
          // and a failure moves on to the next address.
          connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
          if (!connected) why = FailureOfErrno(error);
          break;
        }
      }
    }
    if (connected) return fd;
    close(fd);
    if (giveUp) return -1;
  }
  return -1;
}

}  // namespace

int ConnectTunnelUpstream(const std::string& host, const std::string& port, Clock::time_point deadline,
                          const std::atomic<bool>& stopping, int wakeFd, UpstreamFailure& why) {
  const Addresses addresses = Resolve(host, port, deadline, stopping, why);
  // A stop that arrived during the lookup is checked before any connect starts.
  if (!addresses || stopping) return -1;
  const int fd = ConnectWithin(addresses.get(), deadline, wakeFd, why);
  if (fd >= 0) {
    const int on = 1;
    // The tunnel relays small pieces, so Nagle's delay is turned off. A failure of this call is
    // ignored.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

}  // namespace cef_internal
