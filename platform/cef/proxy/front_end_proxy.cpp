#include "cef/proxy/front_end_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>
#include <utility>

#include "cef/request/cef_request_handler.h"
#include "cef/cef_task.h"
#include "cef/request/net_error.h"
#include "cef/request/resource_job.h"
#include "cef/proxy/tunnel_connect.h"
#include "cef/task_thread.h"
#include "cef/tls_backend.h"
#include "cef/uri_host.h"

namespace cef_internal {

using Clock = ProxyStream::Clock;

// A client connection: its stream, and where it stands.
struct FrontEndProxy::Connection {
  Connection(int fd, int wakeFd, std::atomic<size_t>& open) : stream(fd, wakeFd), open(open) { ++open; }
  ~Connection() { --open; }

  ProxyStream stream;
  std::atomic<size_t>& open;
  uint64_t serial = 0;
  Clock::time_point accepted = Clock::now();
  bool authenticated = false;
  // A head TID_IO has read already (the first one, with the credentials).
  std::string head;
  // A plain request without the credentials was answered with a challenge
  // on this connection; its address, until the next request.
  bool challenged = false;
  std::string challengedUrl;
  std::string challengedHost;
  std::string challengedMethod;
  std::string challengedPath;
  // Inside a decrypted CONNECT: "https://host[:port]" of its requests.
  std::string origin;
};

namespace {

constexpr char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr char kBadGateway[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr char kServerError[] = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr char kAuthenticationRequired[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"browser\"\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";
constexpr char kAuthenticationRequiredKeepAlive[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"browser\"\r\n"
    "Content-Length: 0\r\n\r\n";
// Accepts per turn of TID_IO's loop, so the connections that wait get theirs.
constexpr int kAcceptBatch = 32;
// From the kernel's generator (the credentials are made before any
// cryptographic library is needed).
std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (getrandom(raw.data(), bytes, 0) != static_cast<ssize_t>(bytes)) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

void SetNoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// "host:port" or "[v6]:port" of a CONNECT line.
bool SplitAuthority(const std::string& authority, std::string& host, std::string& port) {
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos || colon + 1 == authority.size()) return false;
  host = authority.substr(0, colon);
  port = authority.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !host.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
}

std::string LowerHost(const std::string& host) {
  std::string lower = host;
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  return lower;
}

// In a time that does not tell how much of the credentials a guess got right.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ = differ | static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

// The http:// address a request to the proxy is for, or "" when it names none.
std::string ProxiedUrl(const HttpRequestHead& head) {
  if (head.target.rfind("http://", 0) == 0) return head.target;
  if (head.target.empty() || head.target[0] != '/') return std::string();
  const std::optional<std::string> host = FindHeader(head.headers, "Host");
  // An authority only: a name or address and a port, nothing that would
  // change where the rest of the address points.
  if (!host || host->empty() ||
      host->find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") !=
          std::string::npos) {
    return std::string();
  }
  return "http://" + *host + head.target;
}

// Whether `address` is one this machine answers itself: loopback, or the
// unspecified address (a connection to 0.0.0.0 or :: reaches the local
// host), IPv4-mapped IPv6 forms included.
bool IsLocalAddress(const sockaddr* address) {
  if (address->sa_family == AF_INET) {
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    return (ip >> 24) == 127 || (ip >> 24) == 0;
  }
  if (address->sa_family != AF_INET6) return false;
  const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&ip) || IN6_IS_ADDR_UNSPECIFIED(&ip)) return true;
  if (!IN6_IS_ADDR_V4MAPPED(&ip) && !IN6_IS_ADDR_V4COMPAT(&ip)) return false;
  const uint8_t first = ip.s6_addr[12];
  return first == 127 || first == 0;
}

// Whether `host` (a name or an address in any form the resolver reads:
// 0x7f000001, 2130706433, 0177.0.0.1, ::ffff:127.0.0.1, ...) at `port` is
// the proxy listening on `own`: any of its addresses local, at that port.
// Only a request at the proxy's port pays for the lookup of a name.
bool IsProxyItself(const std::string& host, int port, int own) {
  if (port != own || host.empty()) return false;
  if (g_ascii_strcasecmp(host.c_str(), "localhost") == 0) return true;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (result == EAI_NONAME) {
    hints.ai_flags = 0;
    result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  }
  // A name that does not resolve is fetched from nowhere, the proxy neither.
  if (result != 0) return false;
  bool local = false;
  for (const addrinfo* at = found; at && !local; at = at->ai_next) local = IsLocalAddress(at->ai_addr);
  freeaddrinfo(found);
  return local;
}

// Whether `url` is an http:// address of the proxy itself (on `port`).
bool NamesPort(const std::string& url, int port) {
  GUri* parsed = url.empty() ? nullptr : g_uri_parse(url.c_str(), G_URI_FLAGS_SCHEME_NORMALIZE, nullptr);
  if (!parsed) return false;
  const char* host = g_uri_get_host(parsed);
  const int at = g_uri_get_port(parsed);
  const bool same = IsProxyItself(host ? host : "", at == -1 ? 80 : at, port);
  g_uri_unref(parsed);
  return same;
}

// The path and query a request names, in either form ("/p?q" or
// "http://host/p?q"); "" when it names none.
std::string TargetPath(const std::string& target) {
  if (target.starts_with("/")) return target;
  GUri* parsed = g_uri_parse(target.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return std::string();
  std::string path = g_uri_get_path(parsed);
  if (path.empty()) path = "/";
  if (const char* query = g_uri_get_query(parsed)) path = path + "?" + query;
  g_uri_unref(parsed);
  return path;
}

// Whether a request carries no body: no chunks, no length but 0.
bool HasNoBody(const HttpRequestHead& head) {
  if (FindHeader(head.headers, "Transfer-Encoding")) return false;
  const std::optional<std::string> length = FindHeader(head.headers, "Content-Length");
  return !length || *length == "0";
}

// A request that the client may send again on the same connection after a
// challenge: a plain one the client keeps the connection for, with no body
// (a body would have to be read, unasked, before the next head).
bool RetriesOnThisConnection(const HttpRequestHead& head) {
  return head.method != "CONNECT" && head.KeepAlive() && HasNoBody(head);
}

// The document of a main frame: WebKit marks what a request is for on
// https ("document" for a browser's main frame, "iframe" for a frame's); a
// plain-http navigation carries no such mark but asks to be upgraded.
bool IsMainFrameDocument(const HttpRequestHead& head) {
  if (const std::optional<std::string> destination = FindHeader(head.headers, "Sec-Fetch-Dest")) {
    return g_ascii_strcasecmp(destination->c_str(), "document") == 0;
  }
  return FindHeader(head.headers, "Upgrade-Insecure-Requests").has_value();
}

HeaderList ResponseHeaders(const CefRefPtr<CefResponse>& response) {
  CefResponse::HeaderMap map;
  response->GetHeaderMap(map);
  HeaderList headers;
  for (const auto& [name, value] : map) headers.emplace_back(name.ToString(), value.ToString());
  if (!FindHeader(headers, "Content-Type")) {
    std::string type = response->GetMimeType().ToString();
    if (type.empty()) type = "text/html";
    const std::string charset = response->GetCharset().ToString();
    if (!charset.empty()) type += "; charset=" + charset;
    headers.emplace_back("Content-Type", type);
  }
  return headers;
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

std::unique_ptr<FrontEndProxy> FrontEndProxy::Start(TaskThread& io) {
  std::unique_ptr<FrontEndProxy> proxy(new FrontEndProxy(io));
  proxy->user_ = RandomHex(8);
  proxy->password_ = RandomHex(16);
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>((proxy->user_ + ":" + proxy->password_).data()),
                                   proxy->user_.size() + 1 + proxy->password_.size());
  proxy->expectedAuthorization_ = std::string("Basic ") + encoded;
  g_free(encoded);
  proxy->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (proxy->user_.empty() || proxy->password_.empty() || proxy->wakeFd_ < 0) return nullptr;

  proxy->listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (proxy->listener_ < 0 || bind(proxy->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      // A burst of strangers must not fill the queue that our browser's own
      // connections wait in (a dropped SYN costs it a second).
      listen(proxy->listener_, SOMAXCONN) != 0 ||
      getsockname(proxy->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return nullptr;
  }
  proxy->port_ = ntohs(address.sin_port);
  FrontEndProxy* self = proxy.get();
  io.Post([self] { self->Listen(); });
  return proxy;
}

FrontEndProxy::~FrontEndProxy() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
  }
  work_.notify_all();
  // The workers first: a connection a worker parks on its way out reaches
  // TID_IO before the clean-up there, which then closes it too.
  for (std::thread& worker : workers_) worker.join();
  for (std::thread& helper : helpers_) helper.join();
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
  }
  if (io_.IsCurrent()) {
    StopOnIo();
  } else {
    std::promise<void> done;
    io_.Post([this, &done] {
      StopOnIo();
      done.set_value();
    });
    done.get_future().wait();
  }
  if (listener_ >= 0) close(listener_);
  if (tls_) SSL_CTX_free(tls_);
  if (wakeFd_ >= 0) close(wakeFd_);
}

void FrontEndProxy::StopOnIo() {
  RequireIoThread();
  for (GSource** source : {&source_, &pause_}) {
    if (!*source) continue;
    g_source_destroy(*source);
    g_source_unref(*source);
    *source = nullptr;
  }
  while (!waiting_.empty()) Forget(waiting_.begin()->first);
}

void FrontEndProxy::RequireIoThread() const {
  if (!io_.IsCurrent()) {
    g_critical("FrontEndProxy: called off its IO thread");
    std::abort();
  }
}

std::string FrontEndProxy::ProxyUri() const {
  return "http://" + user_ + ":" + password_ + "@127.0.0.1:" + std::to_string(port_);
}

bool FrontEndProxy::Intercept(const std::string& host) {
  if (host.empty() || !context_) return false;
  // Only noted: its certificate is made and allowed by its first decrypted
  // connection (AllowedByWebKit), so a start that never reaches the host
  // loads neither GnuTLS nor GIO's TLS module, here or in the network process.
  std::lock_guard lock(mutex_);
  certificates_.try_emplace(LowerHost(host));
  return true;
}

void FrontEndProxy::Expect(const std::string& url) {
  if (url.rfind("https://", 0) != 0) return;
  const std::string host = LowerHost(HostOfUri(url));
  std::shared_future<bool> allowed;
  std::shared_ptr<std::promise<bool>> first = ClaimAllowance(host, allowed);
  if (!first) return;
  std::lock_guard lock(mutex_);
  if (stopping_) {
    first->set_value(false);
    return;
  }
  helpers_.emplace_back([this, host, first] { Allow(host, first); });
}

std::shared_ptr<std::promise<bool>> FrontEndProxy::ClaimAllowance(const std::string& host,
                                                                  std::shared_future<bool>& allowed) {
  std::lock_guard lock(mutex_);
  auto found = certificates_.find(host);
  if (found == certificates_.end()) return nullptr;
  // The first to come does the work; those that come meanwhile (a page
  // opens several connections at once) wait for the same outcome.
  std::shared_ptr<std::promise<bool>> first;
  if (!found->second.allowed.valid()) {
    first = std::make_shared<std::promise<bool>>();
    found->second.allowed = first->get_future().share();
  }
  allowed = found->second.allowed;
  return first;
}

bool FrontEndProxy::AllowedByWebKit(const std::string& host, Clock::time_point deadline) {
  const std::string lower = LowerHost(host);
  std::shared_future<bool> allowed;
  if (std::shared_ptr<std::promise<bool>> first = ClaimAllowance(lower, allowed)) Allow(lower, first);
  if (!allowed.valid()) return false;
  while (allowed.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (stopping_ || Clock::now() >= deadline) return false;
  }
  try {
    return allowed.get();
  } catch (const std::future_error&) {
    // The UI thread's part was dropped unrun (the layer is stopping).
    return false;
  }
}

void FrontEndProxy::Allow(const std::string& host, std::shared_ptr<std::promise<bool>> done) {
  std::optional<HostCertificate> cert;
  {
    std::lock_guard lock(keyMutex_);
    cert = MakeHostCertificate(KeyLocked(), host);
  }
  TlsBackendLoadedOnce();
  GTlsCertificate* trusted = cert ? g_tls_certificate_new_from_pem(cert->pem.c_str(), -1, nullptr) : nullptr;
  {
    std::lock_guard lock(mutex_);
    Intercepted& entry = certificates_[host];
    if (!trusted) {
      // The next connection tries again.
      entry.allowed = {};
      done->set_value(false);
      return;
    }
    entry.der = std::move(cert->der);
  }
  RunOnUi([context = WEBKIT_WEB_CONTEXT(g_object_ref(context_)), trusted, host, done] {
    webkit_web_context_allow_tls_certificate_for_host(context, trusted, host.c_str());
    // The allowance reaches the network process as a message from here,
    // while the handshake it is for comes from the proxy's socket once the
    // CONNECT is answered: that answer waits for the reply to a message sent
    // after the allowance, which the network process handles after it (one
    // connection's messages are handled in order).
    WebKitCookieManager* cookies =
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
    using Done = std::shared_ptr<std::promise<bool>>;
    webkit_cookie_manager_get_accept_policy(
        cookies, nullptr,
        +[](GObject* manager, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> held(static_cast<Done*>(data));
          webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
          (*held)->set_value(true);
        },
        new Done(done));
    g_object_unref(trusted);
    g_object_unref(context);
  });
}

gnutls_x509_privkey_t FrontEndProxy::KeyLocked() {
  // A key that could not be made is tried again by the next use.
  if (!key_) key_ = MakeProxyKey();
  return key_.get();
}

SSL_CTX* FrontEndProxy::TlsContext() {
  std::lock_guard lock(keyMutex_);
  if (tls_) return tls_;
  // Set once, before tls_: a caller that got the context reads the key
  // without the lock.
  if (!tlsKey_) {
    gnutls_x509_privkey_t key = KeyLocked();
    if (!key) return nullptr;
    tlsKey_ = ToOpenSslKey(key);
    if (!tlsKey_) return nullptr;
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context) return nullptr;
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_SERVER);
  // Session tickets would be encrypted with a per-context key anyway; keep
  // resumption within this run.
  static const unsigned char kSessionId[] = "ridor-front-end-proxy";
  SSL_CTX_set_session_id_context(context, kSessionId, sizeof kSessionId - 1);
  tls_ = context;
  return tls_;
}

X509* FrontEndProxy::TlsCertificate(const std::string& host) {
  std::lock_guard lock(mutex_);
  auto found = certificates_.find(LowerHost(host));
  if (found == certificates_.end() || found->second.der.empty()) return nullptr;
  // Entries are never removed: the pointer stays good for the proxy's life.
  if (!found->second.tls) found->second.tls = ToOpenSslCertificate(found->second.der);
  return found->second.tls.get();
}

bool FrontEndProxy::IsIntercepted(const std::string& host) const {
  std::lock_guard lock(mutex_);
  return certificates_.count(LowerHost(host)) > 0;
}

void FrontEndProxy::AddCaFile(const std::string& file) {
  std::lock_guard lock(mutex_);
  caFiles_.push_back(file);
}

void FrontEndProxy::MapUpstream(const std::string& host, int port, const std::string& address, int toPort) {
  const std::string from = LowerHost(host) + ":" + std::to_string(port) + ":";
  std::lock_guard lock(mutex_);
  std::erase_if(connectTo_, [&](const std::string& entry) { return entry.rfind(from, 0) == 0; });
  connectTo_.push_back(from + address + ":" + std::to_string(toPort));
}

void FrontEndProxy::SetLimits(const Limits& limits) {
  std::lock_guard lock(mutex_);
  limits_ = limits;
}

FrontEndProxy::Limits FrontEndProxy::CurrentLimits() const {
  std::lock_guard lock(mutex_);
  return limits_;
}

UpstreamOptions FrontEndProxy::Options() const {
  std::lock_guard lock(mutex_);
  return UpstreamOptions{caFiles_, accepted_, connectTo_, &stopping_};
}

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

FrontEndProxy::Step FrontEndProxy::ProxyRequest(Connection& connection, const std::string& text) {
  ProxyStream& stream = connection.stream;
  const std::optional<HttpRequestHead> head = HttpRequestHead::Parse(text);
  if (!head) {
    stream.WriteAll(kBadRequest);
    return Step::Close;
  }
  if (!Authorized(*head)) {
    stream.WriteAll(kAuthenticationRequired);
    return Step::Close;
  }
  if (head->method == "CONNECT") {
    std::string host;
    std::string port;
    if (!SplitAuthority(head->target, host, port)) {
      stream.WriteAll(kBadRequest);
      return Step::Close;
    }
    // A tunnel to the proxy's own port would only feed the proxy itself.
    if (IsProxyItself(host, std::atoi(port.c_str()), port_)) {
      stream.WriteAll(kBadRequest);
      return Step::Close;
    }
    if (!IsIntercepted(host)) {
      Tunnel(stream, host, port);
      return Step::Close;
    }
    // The host's first decrypted connection has WebKit trust its
    // certificate; the first of all opens OpenSSL.
    const Clock::time_point deadline = Clock::now() + CurrentLimits().headTimeout;
    SSL_CTX* tls = AllowedByWebKit(host, deadline) ? TlsContext() : nullptr;
    X509* cert = tls ? TlsCertificate(host) : nullptr;
    if (!cert) {
      stream.WriteAll(kServerError);
      return Step::Close;
    }
    stream.SetReadDeadline(deadline);
    if (!stream.WriteAll("HTTP/1.1 200 Connection established\r\n\r\n") || !stream.StartTls(tls, cert, tlsKey_.get())) {
      return Step::Close;
    }
    connection.origin = "https://" + host + (port == "443" ? "" : ":" + port);
    return Step::Next;
  }
  // A plain-http request through the proxy names its absolute URL, or its
  // path, with the server in Host.
  std::string url = ProxiedUrl(*head);
  const std::string challenged = std::exchange(connection.challengedUrl, std::string());
  if (NamesPort(url, port_)) {
    // The retry of the request challenged on this connection, or a request
    // the proxy would only send back to itself. The retry is that request
    // again: its server, its method, no body (as the challenged one had
    // none), and its path or the proxy's root, which WebKit's network
    // library names in its place. Anything else would go out under the
    // challenged request's address.
    const std::string path = TargetPath(head->target);
    const bool retry = !challenged.empty() &&
                       FindHeader(head->headers, "Host").value_or("") == connection.challengedHost &&
                       head->method == connection.challengedMethod && HasNoBody(*head) &&
                       (path == "/" || path == connection.challengedPath);
    url = retry ? challenged : std::string();
  }
  if (url.empty()) {
    stream.WriteAll(kBadRequest);
    return Step::Close;
  }
  return Exchange(stream, *head, url, IsIntercepted(HostOfUri(url))) ? Step::Next : Step::Close;
}

FrontEndProxy::Step FrontEndProxy::OriginRequest(Connection& connection, const std::string& text) {
  const std::optional<HttpRequestHead> head = HttpRequestHead::Parse(text);
  if (!head || head->target[0] != '/') {
    connection.stream.WriteAll(kBadRequest);
    return Step::Close;
  }
  return Exchange(connection.stream, *head, connection.origin + head->target, true) ? Step::Next : Step::Close;
}

void FrontEndProxy::Tunnel(ProxyStream& client, const std::string& host, const std::string& port) {
  std::string address = host;
  std::string toPort = port;
  {
    const std::string from = LowerHost(host) + ":" + port + ":";
    std::lock_guard lock(mutex_);
    for (const std::string& entry : connectTo_) {
      if (entry.rfind(from, 0) != 0) continue;
      const std::string to = entry.substr(from.size());
      address = to.substr(0, to.rfind(':'));
      toPort = to.substr(to.rfind(':') + 1);
    }
  }
  const Limits limits = CurrentLimits();
  UpstreamFailure why = UpstreamFailure::kOther;
  const int fd = ConnectTunnelUpstream(address, toPort, Clock::now() + limits.connectTimeout, stopping_, wakeFd_, why);
  const std::string key = UpstreamKey(host, port);
  if (fd < 0) {
    if (stopping_) return;
    // Recorded before the answer, so the browser side finds the cause when
    // WebKit reports the load's end.
    failures_.Record(key, why);
    client.WriteAll(kBadGateway);
    return;
  }
  failures_.Clear(key);
  ProxyStream upstream(fd, wakeFd_);
  upstream.SetWriteTimeout(limits.tunnelIdleTimeout);
  client.SetWriteTimeout(limits.tunnelIdleTimeout);
  const std::string early = client.TakeBuffered();
  if (!client.WriteAll("HTTP/1.1 200 Connection established\r\n\r\n") || !upstream.WriteAll(early)) return;
  ProxyStream* sides[2] = {&client, &upstream};
  const int idle = static_cast<int>(std::min<int64_t>(limits.tunnelIdleTimeout.count(), INT32_MAX));
  char buffer[32768];
  while (!stopping_) {
    pollfd fds[3] = {{client.Fd(), POLLIN, 0}, {upstream.Fd(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = poll(fds, 3, idle);
    if (ready < 0 && errno == EINTR) continue;
    // Nothing either way for the whole idle time ends the tunnel too.
    if (ready <= 0 || fds[2].revents) return;
    for (int side = 0; side < 2; ++side) {
      if (!fds[side].revents) continue;
      const ssize_t got = recv(fds[side].fd, buffer, sizeof buffer, 0);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (got <= 0 || !sides[1 - side]->WriteAll(std::string_view(buffer, static_cast<size_t>(got)))) return;
    }
  }
}

bool FrontEndProxy::Exchange(ProxyStream& stream, const HttpRequestHead& head, const std::string& url,
                             bool intercepted) {
  // The head's deadline is for the head: a large upload may take longer, as
  // long as it keeps coming (the read time-out).
  stream.SetReadDeadline(Clock::time_point::max());
  std::string body;
  if (!ReadRequestBody(stream, head, body)) return false;
  const bool keepAlive = head.KeepAlive() && !stopping_;
  const bool headRequest = head.method == "HEAD";
  HeaderList headers;
  for (const auto& header : head.headers) {
    if (!IsHopByHop(header.first)) headers.push_back(header);
  }
  if (!intercepted) {
    return Fetch(stream, RequestOwner{}, UpstreamRequest{head.method, url, headers, body}, headRequest, keepAlive);
  }

  CefRefPtr<CefRequest> request(new CefRequest(url, head.method));
  CefRequest::HeaderMap map;
  for (const auto& [name, value] : headers) map.emplace(name, value);
  request->SetHeaderMap(map);
  if (!body.empty()) {
    CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
    element->SetToBytes(body.size(), body.data());
    CefRefPtr<CefPostData> postData = CefPostData::Create();
    postData->AddElement(element);
    request->SetPostData(postData);
  }
  const RequestOwner owner = OwnerOfRequest(url);
  auto job = std::make_shared<ResourceJob>(owner, request, stopping_);
  switch (job->Begin()) {
    case ResourceJob::Route::Cancel:
      return false;
    case ResourceJob::Route::Handler:
      return Answer(stream, *job, head, keepAlive);
    case ResourceJob::Route::Network:
      break;
  }
  // Only the document of a browser's main frame has its certificate failure
  // shown, as a page in place of the frame's; a sub-resource's (a
  // background fetch, a picture, a frame) fails that request alone.
  const RequestOwner asks = IsMainFrameDocument(head) ? owner : RequestOwner{};
  // The handler may have changed the request on its way.
  UpstreamRequest upstream{request->GetMethod().ToString(), request->GetURL().ToString(), {}, {}};
  request->GetHeaderMap(map);
  for (const auto& [name, value] : map) upstream.headers.emplace_back(name.ToString(), value.ToString());
  if (CefRefPtr<CefPostData> postData = request->GetPostData()) upstream.body = postData->ToBytes();
  return Fetch(stream, asks, std::move(upstream), headRequest, keepAlive);
}

bool FrontEndProxy::Answer(ProxyStream& stream, ResourceJob& job, const HttpRequestHead& head, bool keepAlive) {
  CefRefPtr<CefResponse> response = job.Response();
  if (response->GetError() != ERR_NONE) {
    job.Abandon();
    return false;
  }
  ResponseWriter writer(stream, head.method == "HEAD");
  HeaderList headers = ResponseHeaders(response);
  int status = response->GetStatus() > 0 ? response->GetStatus() : 200;
  std::string reason = response->GetStatusText().ToString();
  // The handler's words go into the browser's head as they are: a line break
  // in a header, the reason or the redirect target would add lines of its
  // own (another Set-Cookie, a second answer). Such an answer is refused.
  if (!IsSafeHeaderList(headers) || !IsOneLine(reason) || !IsOneLine(job.RedirectUrl()) || status > 999 ||
      status < 100) {
    job.Abandon();
    stream.WriteAll(kServerError);
    return false;
  }
  if (!job.RedirectUrl().empty()) {
    if (status < 300 || status > 399) status = 302;
    reason = "Found";
    RemoveHeader(headers, "Location");
    headers.emplace_back("Location", job.RedirectUrl());
    job.Abandon();
    return writer.Head(status, reason, headers, 0, keepAlive) && writer.Finish() && keepAlive;
  }

  const std::optional<std::string> range = FindHeader(head.headers, "Range");
  if (range && status == 200) {
    // A handler that knows nothing of ranges: cut the range out of its whole body.
    std::string whole;
    std::string chunk;
    while (job.Read(chunk)) whole += chunk;
    size_t first = 0;
    size_t last = 0;
    switch (FitRange(*range, whole.size(), first, last)) {
      case RangeFit::Part:
        headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                  std::to_string(whole.size()));
        writer.Head(206, "Partial Content", headers, static_cast<int64_t>(last - first + 1), keepAlive);
        writer.Body(std::string_view(whole).substr(first, last - first + 1));
        break;
      case RangeFit::Unsatisfiable:
        headers.emplace_back("Content-Range", "bytes */" + std::to_string(whole.size()));
        writer.Head(416, "Range Not Satisfiable", headers, 0, keepAlive);
        break;
      case RangeFit::Whole:
        writer.Head(status, reason, headers, static_cast<int64_t>(whole.size()), keepAlive);
        writer.Body(whole);
        break;
    }
    return writer.Finish() && keepAlive;
  }

  const int64_t length = job.Length();
  writer.Head(status, reason, headers, length, keepAlive);
  int64_t sent = 0;
  std::string chunk;
  bool more = true;
  while (more) {
    more = job.Read(chunk);
    if (length >= 0 && sent + static_cast<int64_t>(chunk.size()) > length) {
      chunk.resize(static_cast<size_t>(length - sent));
    }
    sent += static_cast<int64_t>(chunk.size());
    if (!writer.Body(chunk)) {
      job.Abandon();
      return false;
    }
    if (length >= 0 && sent == length) break;
  }
  if (more) job.Abandon();
  // A body shorter than announced cannot be framed: the connection ends.
  return writer.Finish() && keepAlive && (length < 0 || sent == length);
}

bool FrontEndProxy::Fetch(ProxyStream& stream, const RequestOwner& owner, UpstreamRequest request, bool headRequest,
                          bool keepAlive) {
  for (;;) {
    ResponseWriter writer(stream, headRequest);
    const UpstreamOutcome outcome = FetchUpstream(request, Options(), writer, keepAlive);
    switch (outcome.kind) {
      case UpstreamOutcome::Kind::Done:
        failures_.Clear(CertificateScope(request.url));
        return keepAlive;
      case UpstreamOutcome::Kind::Failed:
        // No answer at all, or one cut short: the browser sees the
        // connection end, as it would for the server itself. Why no
        // answer came is kept for the browser side to name.
        if (outcome.failure && !stopping_) failures_.Record(CertificateScope(request.url), *outcome.failure);
        return false;
      case UpstreamOutcome::Kind::Refused:
        if (!writer.HeadWritten()) stream.WriteAll(kBadRequest);
        return false;
      case UpstreamOutcome::Kind::CertificateFailed: {
        // The user decides on the server whose error is shown: this host on
        // this port, not the host's other ports.
        const std::string scope = CertificateScope(request.url);
        if (!owner.browser) {
          // Nobody to ask: the request fails, and a frame that it was the
          // document of names the cause.
          if (!stopping_) failures_.Record(scope, UpstreamFailure::kTls);
          return false;
        }
        {
          // An accepted certificate that fails again (its name, say) is not asked about twice.
          std::lock_guard lock(mutex_);
          auto accepted = accepted_.find(scope);
          if (outcome.fingerprint.empty() || (accepted != accepted_.end() && accepted->second == outcome.fingerprint)) {
            return false;
          }
        }
        if (!AskCertificate(owner, request.url, outcome.certificateFlags)) return false;
        std::lock_guard lock(mutex_);
        accepted_[scope] = outcome.fingerprint;
        break;
      }
    }
  }
}

bool FrontEndProxy::AskCertificate(const RequestOwner& owner, const std::string& url, unsigned flags) {
  struct Decision {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    bool allow = false;
  };
  auto decision = std::make_shared<Decision>();
  auto settle = [decision](bool allow) {
    std::lock_guard lock(decision->mutex);
    decision->answered = true;
    decision->allow = allow;
    decision->done.notify_all();
  };
  RunOnUi([owner, url, flags, settle] {
    CefRefPtr<CefRequestHandler> handler = owner.client ? owner.client->GetRequestHandler() : nullptr;
    CefRefPtr<CefRequestCallback> callback(new CefRequestCallback(settle));
    if (!handler || !owner.browser ||
        !handler->OnCertificateError(owner.browser, CertErrorFromFlags(static_cast<GTlsCertificateFlags>(flags)), url,
                                     new CefSSLInfo(flags), callback)) {
      callback->Cancel();
    }
  });
  std::unique_lock lock(decision->mutex);
  while (!decision->answered) {
    if (stopping_) return false;
    decision->done.wait_for(lock, std::chrono::milliseconds(100));
  }
  return decision->allow;
}

}  // namespace cef_internal
