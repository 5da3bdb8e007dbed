// FrontEndProxy on TID_IO and its workers: the listener, the connections
// that wait for a head, the screening of strangers and the worker pool.
#include "cef/proxy/front_end_proxy.h"

#include <glib-unix.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "cef/proxy/proxy_internal.h"

namespace cef_internal {

using namespace proxy_detail;

namespace {

constexpr char kAuthenticationRequiredKeepAlive[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"browser\"\r\n"
    "Content-Length: 0\r\n\r\n";

// Accepts per turn of TID_IO's loop, so the connections that wait get theirs.
constexpr int kAcceptBatch = 32;

void SetNoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// In a time that does not tell how much of the credentials a guess got right.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ = differ | static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

// A request that the client may send again on the same connection after a
// challenge: a plain one the client keeps the connection for, with no body
// (a body would have to be read, unasked, before the next head).
bool RetriesOnThisConnection(const HttpRequestHead& head) {
  return head.method != "CONNECT" && head.KeepAlive() && HasNoBody(head);
}

// What a waiting connection's source knows of it: the connection itself
// may be gone (forgotten) by the time the source fires.
struct WatchTag {
  FrontEndProxy* proxy;
  uint64_t serial;
};

gint64 MonotonicMicroseconds(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

}  // namespace

void FrontEndProxy::Listen() {
  RequireIoThread();
  if (stopping_ || source_) return;
  source_ = g_unix_fd_source_new(listener_, G_IO_IN);
  GUnixFDSourceFunc onAcceptable = OnAcceptable;
  g_source_set_callback(source_, G_SOURCE_FUNC(onAcceptable), this, nullptr);
  g_source_attach(source_, io_.Context());
}

gboolean FrontEndProxy::OnAcceptable(gint, GIOCondition, gpointer self) {
  static_cast<FrontEndProxy*>(self)->Accept();
  return G_SOURCE_CONTINUE;
}

void FrontEndProxy::PauseAccepting(std::chrono::milliseconds pause) {
  RequireIoThread();
  // The pending connection keeps the listener readable: watching it now
  // would only spin. It is accepted once handles are free again.
  g_source_destroy(source_);
  g_source_unref(source_);
  source_ = nullptr;
  pause_ = g_timeout_source_new(static_cast<guint>(pause.count()));
  g_source_set_callback(
      pause_,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<FrontEndProxy*>(data);
        g_source_unref(self->pause_);
        self->pause_ = nullptr;
        self->Listen();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(pause_, io_.Context());
}

void FrontEndProxy::Accept() {
  RequireIoThread();
  const Limits limits = CurrentLimits();
  for (int i = 0; i < kAcceptBatch; ++i) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        PauseAccepting(limits.acceptPause);
      }
      return;
    }
    if (stopping_ || open_ >= limits.maxConnections) {
      close(fd);
      continue;
    }
    // Small answers must leave at once, not wait for the peer's ACK.
    SetNoDelay(fd);
    auto connection = std::make_shared<Connection>(fd, wakeFd_, open_);
    connection->serial = nextSerial_++;
    if (strangers_ >= limits.maxUnauthenticated) EvictOldestStranger();
    ++strangers_;
    Watch(std::move(connection), Clock::now() + limits.loginTimeout);
  }
}

void FrontEndProxy::Watch(ConnectionPtr connection, Clock::time_point deadline) {
  RequireIoThread();
  if (stopping_) return;
  const uint64_t serial = connection->serial;
  GSource* watch = g_unix_fd_source_new(connection->stream.Fd(), G_IO_IN);
  GUnixFDSourceFunc onReady = OnWatchReady;
  g_source_set_callback(watch, G_SOURCE_FUNC(onReady), new WatchTag{this, serial},
                        [](gpointer tag) { delete static_cast<WatchTag*>(tag); });
  // The source's clock is the monotonic one that steady_clock reads too.
  g_source_set_ready_time(watch, MonotonicMicroseconds(deadline));
  waiting_[serial] = Waiting{std::move(connection), watch, deadline};
  g_source_attach(watch, io_.Context());
}

gboolean FrontEndProxy::OnWatchReady(gint, GIOCondition, gpointer data) {
  const auto* tag = static_cast<WatchTag*>(data);
  tag->proxy->Ready(tag->serial);
  // Ready forgot the connection or keeps its source; either way the source
  // is settled there.
  return G_SOURCE_CONTINUE;
}

void FrontEndProxy::Ready(uint64_t serial) {
  RequireIoThread();
  auto found = waiting_.find(serial);
  if (found == waiting_.end()) return;
  if (Clock::now() >= found->second.deadline) {
    Forget(serial);
    return;
  }
  if (!found->second.connection->authenticated) {
    Screen(serial);
    return;
  }
  // A kept-alive connection's next request: a worker reads it.
  ConnectionPtr connection = found->second.connection;
  Forget(serial);
  Queue(std::move(connection));
}

bool FrontEndProxy::Screen(uint64_t serial) {
  RequireIoThread();
  Waiting& waiting = waiting_.at(serial);
  Connection& connection = *waiting.connection;
  ProxyStream& stream = connection.stream;
  if (!stream.ReadArrived()) {
    Forget(serial);
    return false;
  }
  // Answers here must not wait for the client to read.
  stream.SetWriteTimeout(std::chrono::milliseconds(0));
  for (;;) {
    if (!stream.HasHead()) {
      if (stream.Buffered() <= ProxyStream::kHeadLimit) return true;
      Forget(serial);
      return false;
    }
    stream.ReadHead(connection.head);
    const std::optional<HttpRequestHead> head = HttpRequestHead::Parse(connection.head);
    if (head && Authorized(*head)) break;
    // Any other program of this user could reach the port; only our web
    // context knows this run's credentials.
    if (!head) {
      stream.WriteAll(kBadRequest);
    } else if (!connection.challenged && RetriesOnThisConnection(*head) && !ProxiedUrl(*head).empty()) {
      // WebKit's network library sends a plain-http request without the
      // credentials first, and after the challenge sends it again naming
      // the proxy's own address instead of the page's ("GET
      // http://127.0.0.1:<port>/", Host still the server's). On a closed
      // connection that retry goes straight to the proxy as "GET /" and the
      // page's path is lost; on this one it comes next and is taken as the
      // challenged request (ProxyRequest). One challenge per connection: a
      // second request without the credentials closes it.
      connection.challenged = true;
      connection.challengedUrl = ProxiedUrl(*head);
      connection.challengedHost = FindHeader(head->headers, "Host").value_or("");
      connection.challengedMethod = head->method;
      connection.challengedPath = TargetPath(head->target);
      connection.head.clear();
      if (stream.WriteAll(kAuthenticationRequiredKeepAlive)) continue;
    } else {
      stream.WriteAll(kAuthenticationRequired);
    }
    Forget(serial);
    return false;
  }
  ConnectionPtr admitted = waiting.connection;
  Forget(serial);
  admitted->authenticated = true;
  Queue(std::move(admitted));
  return false;
}

void FrontEndProxy::EvictOldestStranger() {
  RequireIoThread();
  for (auto& [serial, waiting] : waiting_) {
    if (waiting.connection->authenticated) continue;
    // Its head may have arrived while the listener had its turn.
    if (Screen(serial)) Forget(serial);
    return;
  }
}

void FrontEndProxy::Forget(uint64_t serial) {
  RequireIoThread();
  auto found = waiting_.find(serial);
  if (found == waiting_.end()) return;
  if (!found->second.connection->authenticated) --strangers_;
  g_source_destroy(found->second.watch);
  g_source_unref(found->second.watch);
  waiting_.erase(found);
}

void FrontEndProxy::Queue(ConnectionPtr connection) {
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  queue_.push_back(std::move(connection));
  if (idleWorkers_ < queue_.size() && workers_.size() < limits_.maxWorkers) {
    try {
      workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
      // No thread to be had now: the busy workers take the connection when
      // they are free; with none at all it is closed.
      if (workers_.empty()) {
        ConnectionPtr dropped = std::move(queue_.back());
        queue_.pop_back();
        lock.unlock();
        return;
      }
    }
  }
  work_.notify_one();
}

void FrontEndProxy::Park(ConnectionPtr connection) {
  const Clock::time_point deadline = Clock::now() + CurrentLimits().idleTimeout;
  if (stopping_) return;
  io_.Post([this, connection, deadline] {
    // Bytes that came before the watch was set are seen by the first poll.
    Watch(connection, deadline);
  });
}

void FrontEndProxy::WorkerLoop() {
  pthread_setname_np(pthread_self(), "cef-proxy");
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idleWorkers_;
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idleWorkers_;
    if (stopping_) return;
    ConnectionPtr connection = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Serve(std::move(connection));
    lock.lock();
  }
}

bool FrontEndProxy::Authorized(const HttpRequestHead& head) const {
  const std::optional<std::string> given = FindHeader(head.headers, "Proxy-Authorization");
  return given && SameText(*given, expectedAuthorization_);
}

void FrontEndProxy::Serve(ConnectionPtr connection) {
  ProxyStream& stream = connection->stream;
  const Limits limits = CurrentLimits();
  // A body may take long as a whole, but never stall for longer than this.
  stream.SetReadTimeout(limits.idleTimeout);
  stream.SetWriteTimeout(limits.idleTimeout);
  while (!stopping_) {
    std::string text = std::move(connection->head);
    connection->head.clear();
    stream.SetReadDeadline(Clock::now() + limits.headTimeout);
    if (text.empty() && !stream.ReadHead(text)) return;
    const Step step = connection->origin.empty() ? ProxyRequest(*connection, text) : OriginRequest(*connection, text);
    if (step == Step::Close) return;
    if (!stream.HasPending()) {
      Park(std::move(connection));
      return;
    }
  }
}

}  // namespace cef_internal
