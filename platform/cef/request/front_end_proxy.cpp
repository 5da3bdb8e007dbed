/*
 * Runs a loopback HTTP proxy that checks this run's Basic credentials, then either tunnels a
 * CONNECT byte for byte to the real server or, for hosts given to Intercept, ends TLS itself with
 * a certificate made for that host and serves each inner request. Start builds the credentials,
 * key, TLS context and listening socket, and attaches an accept source to the io thread's context.
 * Accept starts one detached thread per connection, each running Serve. Exchange sends a request
 * either straight to Fetch or through a ResourceJob whose answer Answer writes back; Fetch loops
 * to ask the client's handler about certificate failures. The maps, the socket set and the thread
 * count are shared under mutex_, and the destructor sets stopping_, shuts down each tracked socket
 * and waits for the thread count to reach zero.
 */
#include "cef/request/front_end_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "cef/request/cef_request_handler.h"
#include "cef/cef_task.h"
#include "cef/request/net_error.h"
#include "cef/request/resource_job.h"
#include "cef/task_thread.h"
#include "cef/uri_host.h"

namespace cef_internal {

namespace {

// Returns 2 × bytes lowercase hex characters, high nibble first, so a byte 0xa7 gives "a7". If the
// random generator fails it returns an empty string, which Start treats as failure.
std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// The setsockopt result is ignored.
void SetNoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Tries each address from getaddrinfo in order and keeps the first that connects. Returns -1 when
// resolution fails or no address connects. The socket is blocking and close-on-exec.
int ConnectTo(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* at = found; at; at = at->ai_next) {
    fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) break;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd >= 0) SetNoDelay(fd);
  return fd;
}

// "host:port" or "[v6]:port" of a CONNECT line.
bool SplitAuthority(const std::string& authority, std::string& host, std::string& port) {
  // Splitting at the last colon lets an IPv6 literal keep its own colons: "[::1]:443" gives host
  // "[::1]", then the brackets are stripped to "::1", and port "443".
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos || colon + 1 == authority.size()) return false;
  host = authority.substr(0, colon);
  port = authority.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // An empty host, or a port with any non-digit, fails. The port's numeric value is not
  // range-checked.
  return !host.empty() && port.find_first_not_of("0123456789") == std::string::npos;
}

// Certificates, intercepted hosts and upstream mappings are all keyed by this ASCII-lowercased
// form, so "Example.COM" and "example.com" share one entry.
std::string LowerHost(const std::string& host) {
  std::string lower = host;
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  return lower;
}

// CRYPTO_memcmp takes the same time wherever the first difference lies. Only a length mismatch
// returns early.
bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

HeaderList ResponseHeaders(const CefRefPtr<CefResponse>& response) {
  CefResponse::HeaderMap map;
  response->GetHeaderMap(map);
  HeaderList headers;
  for (const auto& [name, value] : map) headers.emplace_back(name.ToString(), value.ToString());
  // When the handler set no Content-Type header, one is built from the MIME type and charset,
  // defaulting to text/html. For example, MIME "text/plain" with charset "utf-8" gives
  // "text/plain; charset=utf-8".
  if (!FindHeader(headers, "Content-Type")) {
    std::string type = response->GetMimeType().ToString();
    if (type.empty()) type = "text/html";
    const std::string charset = response->GetCharset().ToString();
    if (!charset.empty()) type += "; charset=" + charset;
    headers.emplace_back("Content-Type", type);
  }
  return headers;
}

}  // namespace

std::unique_ptr<FrontEndProxy> FrontEndProxy::Start(TaskThread& io) {
  std::unique_ptr<FrontEndProxy> proxy(new FrontEndProxy());
  // 8 random bytes give a 16-character user, and 16 bytes give a 32-character password. Both are
  // new on each Start.
  proxy->user_ = RandomHex(8);
  proxy->password_ = RandomHex(16);
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>((proxy->user_ + ":" + proxy->password_).data()),
                                   proxy->user_.size() + 1 + proxy->password_.size());
  // Built once, so Authorized compares the whole header value, scheme included, against a single
  // string.
  proxy->expectedAuthorization_ = std::string("Basic ") + encoded;
  g_free(encoded);
  proxy->key_ = MakeProxyKey();
  proxy->tls_ = SSL_CTX_new(TLS_server_method());
  // Any failure so far returns null. The destructor then frees the TLS context if it was made.
  if (proxy->user_.empty() || proxy->password_.empty() || !proxy->key_ || !proxy->tls_) return nullptr;
  SSL_CTX_set_min_proto_version(proxy->tls_, TLS1_2_VERSION);
  SSL_CTX_set_session_cache_mode(proxy->tls_, SSL_SESS_CACHE_SERVER);
  // Session tickets would be encrypted with a per-context key anyway; keep
  // resumption within this run.
  static const unsigned char kSessionId[] = "ridor-front-end-proxy";
  // Subtracting one from sizeof leaves out the string literal's terminating zero.
  SSL_CTX_set_session_id_context(proxy->tls_, kSessionId, sizeof kSessionId - 1);

  // Nonblocking, so Accept's loop ends when accept4 finds the queue empty instead of blocking the
  // io thread.
  proxy->listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Binding loopback with port 0 lets the system pick a free port, which getsockname then reads
  // back into port_.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (proxy->listener_ < 0 || bind(proxy->listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(proxy->listener_, 64) != 0 ||
      getsockname(proxy->listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return nullptr;
  }
  proxy->port_ = ntohs(address.sin_port);
  proxy->source_ = g_unix_fd_source_new(proxy->listener_, G_IO_IN);
  GUnixFDSourceFunc onAcceptable = OnAcceptable;
  // The callback gets a raw pointer to the proxy. The destructor destroys this source before it
  // touches anything else.
  g_source_set_callback(proxy->source_, G_SOURCE_FUNC(onAcceptable), proxy.get(), nullptr);
  g_source_attach(proxy->source_, io.Context());
  return proxy;
}

FrontEndProxy::~FrontEndProxy() {
  // Set first, so that Track, Accept and the loops in Serve, Tunnel and AskCertificate all wind
  // down.
  stopping_ = true;
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  if (listener_ >= 0) close(listener_);
  std::unique_lock lock(mutex_);
  // Shutting down instead of closing wakes threads blocked in recv or poll on these sockets. The
  // descriptors themselves stay with the threads that use them.
  for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
  // Connection threads are detached, so this count is the only way to wait for them. The TLS
  // context is freed only after the last thread is done.
  threadsDone_.wait(lock, [this] { return threads_ == 0; });
  lock.unlock();
  if (tls_) SSL_CTX_free(tls_);
}

std::string FrontEndProxy::ProxyUri() const {
  // Carrying the credentials in the URI lets the web context send them as Proxy-Authorization.
  return "http://" + user_ + ":" + password_ + "@127.0.0.1:" + std::to_string(port_);
}

bool FrontEndProxy::Intercept(const std::string& host) {
  // Without a context, nothing could be told to trust the certificate, so the host is not
  // intercepted.
  if (host.empty() || !context_) return false;
  const std::string lower = LowerHost(host);
  {
    std::lock_guard lock(mutex_);
    // A host that is already intercepted returns true at once, without a new certificate.
    if (certificates_.count(lower)) return true;
  }
  CertHandle cert = MakeHostCertificate(key_.get(), lower);
  if (!cert) return false;
  GTlsCertificate* trusted = g_tls_certificate_new_from_pem(CertificatePem(cert.get()).c_str(), -1, nullptr);
  if (!trusted) return false;
  // The self-signed certificate is trusted only by this web context, and only for this host name.
  webkit_web_context_allow_tls_certificate_for_host(context_, trusted, lower.c_str());
  g_object_unref(trusted);
  std::lock_guard lock(mutex_);
  certificates_[lower] = std::move(cert);
  return true;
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

UpstreamOptions FrontEndProxy::Options() const {
  std::lock_guard lock(mutex_);
  // Built under the lock. The pointer to stopping_ lets an upstream fetch notice shutdown.
  return UpstreamOptions{caFiles_, accepted_, connectTo_, &stopping_};
}

// Returns false once stopping, so the caller closes a socket opened during shutdown instead of it
// escaping the destructor's shutdown pass.
bool FrontEndProxy::Track(int fd) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  sockets_.insert(fd);
  return true;
}

void FrontEndProxy::Untrack(int fd) {
  std::lock_guard lock(mutex_);
  sockets_.erase(fd);
}

gboolean FrontEndProxy::OnAcceptable(gint, GIOCondition, gpointer self) {
  static_cast<FrontEndProxy*>(self)->Accept();
  // Returning continue keeps the source alive, so later connections wake Accept again.
  return G_SOURCE_CONTINUE;
}

void FrontEndProxy::Accept() {
  CEF_REQUIRE_IO_THREAD();
  // Takes every pending connection in one callback. Any accept4 failure, including an empty queue
  // on the nonblocking listener, ends the loop.
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Small answers must leave at once, not wait for the peer's ACK.
    SetNoDelay(fd);
    {
      std::lock_guard lock(mutex_);
      // Checked under the same lock the destructor takes, so a connection accepted during shutdown
      // is closed instead of going unshut and unwaited.
      if (stopping_) {
        close(fd);
        return;
      }
      sockets_.insert(fd);
      // Counted before the thread starts, so the destructor cannot finish waiting while a thread
      // has been started but not yet counted.
      ++threads_;
    }
    std::thread([this, fd] {
      Serve(fd);
      std::lock_guard lock(mutex_);
      // Decremented under the mutex, so the destructor's wait predicate cannot miss this
      // notification.
      if (--threads_ == 0) threadsDone_.notify_all();
    }).detach();
  }
}

bool FrontEndProxy::Authorized(const HttpRequestHead& head) const {
  const std::optional<std::string> given = FindHeader(head.headers, "Proxy-Authorization");
  // A missing header fails. The value must match exactly, including the case of "Basic".
  return given && SameText(*given, expectedAuthorization_);
}

void FrontEndProxy::Serve(int fd) {
  // The loop ends on any failure or non-keep-alive request. Untrack then removes the socket from
  // the destructor's shutdown set.
  ProxyStream stream(fd);
  std::string text;
  // Each pass reads one request head. A keep-alive plain-http connection comes back here for its
  // next request.
  while (!stopping_ && stream.ReadHead(text)) {
    const std::optional<HttpRequestHead> head = HttpRequestHead::Parse(text);
    if (!head) {
      stream.WriteAll("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      break;
    }
    if (!Authorized(*head)) {
      // Any other program of this user could reach the port; only our web
      // context knows this run's credentials.
      stream.WriteAll(
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"browser\"\r\n"
          "Content-Length: 0\r\nConnection: close\r\n\r\n");
      break;
    }
    if (head->method == "CONNECT") {
      std::string host;
      std::string port;
      if (!SplitAuthority(head->target, host, port)) {
        stream.WriteAll("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        break;
      }
      // Hosts that are not intercepted are tunnelled raw, so the browser checks the real server's
      // certificate itself.
      if (!IsIntercepted(host)) {
        Tunnel(stream, host, port);
        break;
      }
      X509* cert = nullptr;
      {
        std::lock_guard lock(mutex_);
        // The host was just found intercepted, so this looks up the certificate Intercept stored.
        cert = certificates_[LowerHost(host)].get();
      }
      // The 200 is written before the TLS handshake starts, because the browser sends its
      // handshake only after it.
      if (!stream.WriteAll("HTTP/1.1 200 Connection established\r\n\r\n") ||
          !stream.StartTls(tls_, cert, key_.get())) {
        break;
      }
      const std::string origin = "https://" + host + (port == "443" ? "" : ":" + port);
      while (!stopping_ && stream.ReadHead(text)) {
        const std::optional<HttpRequestHead> inner = HttpRequestHead::Parse(text);
        // Inside the tunnel, only origin-form targets such as "/app.js" are taken, and each is
        // turned into an absolute URL under the origin.
        if (!inner || inner->target.empty() || inner->target[0] != '/' ||
            !Exchange(stream, *inner, origin + inner->target, true)) {
          break;
        }
      }
      // A connection that sent CONNECT never goes back to plain proxy requests.
      break;
    }
    // A plain-http request through the proxy names its absolute URL.
    if (head->target.rfind("http://", 0) != 0 || !Exchange(stream, *head, head->target, IsIntercepted(HostOfUri(head->target)))) {
      break;
    }
  }
  Untrack(fd);
}

// Applies any MapUpstream redirect, connects, answers 200, then copies bytes both ways until
// either side closes or an error occurs.
void FrontEndProxy::Tunnel(ProxyStream& client, const std::string& host, const std::string& port) {
  std::string address = host;
  std::string toPort = port;
  {
    const std::string from = LowerHost(host) + ":" + port + ":";
    std::lock_guard lock(mutex_);
    for (const std::string& entry : connectTo_) {
      if (entry.rfind(from, 0) != 0) continue;
      const std::string to = entry.substr(from.size());
      // Splits at the last colon, so an IPv6 target keeps its colons: entry "h:443:::1:8443" gives
      // address "::1" and port "8443".
      address = to.substr(0, to.rfind(':'));
      toPort = to.substr(to.rfind(':') + 1);
    }
  }
  const int upstream = ConnectTo(address, toPort);
  if (upstream < 0) {
    client.WriteAll("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // Tracking the upstream socket lets the destructor's shutdown wake a poll that is blocked on it.
  if (!Track(upstream)) {
    close(upstream);
    return;
  }
  // Bytes the client sent right after the CONNECT head, already read into the stream's buffer, are
  // forwarded first so none are lost.
  std::string early = client.TakeBuffered();
  if (client.WriteAll("HTTP/1.1 200 Connection established\r\n\r\n") &&
      (early.empty() || send(upstream, early.data(), early.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(early.size()))) {
    pollfd fds[2] = {{client.Fd(), POLLIN, 0}, {upstream, POLLIN, 0}};
    char buffer[32768];
    bool open = true;
    while (open && !stopping_) {
      // Waits with no timeout. A shutdown of either tracked socket makes poll return.
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int side = 0; side < 2 && open; ++side) {
        if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t got = recv(fds[side].fd, buffer, sizeof buffer, 0);
        // Zero means that side closed. Either side ending closes the whole tunnel, with no
        // half-close.
        if (got <= 0) {
          open = false;
          break;
        }
        const int to = fds[1 - side].fd;
        ssize_t sent = 0;
        // Loops on partial sends, so every received byte is written before the next poll.
        while (sent < got) {
          const ssize_t n = send(to, buffer + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
          if (n <= 0) {
            open = false;
            break;
          }
          sent += n;
        }
      }
    }
  }
  // Untracked before it is closed, so the destructor never shuts down a descriptor number the
  // system may already have reused.
  Untrack(upstream);
  close(upstream);
}

bool FrontEndProxy::Exchange(ProxyStream& stream, const HttpRequestHead& head, const std::string& url,
                             bool intercepted) {
  std::string body;
  // The body is read even when a handler answers, so the next request on the connection starts at
  // the right byte.
  if (!ReadRequestBody(stream, head, body)) return false;
  // A request that arrives during shutdown is answered, but the connection then closes.
  const bool keepAlive = head.KeepAlive() && !stopping_;
  const bool headRequest = head.method == "HEAD";
  HeaderList headers;
  for (const auto& header : head.headers) {
    // Hop-by-hop headers concern only the browser-to-proxy link, so they are dropped before the
    // request goes on.
    if (!IsHopByHop(header.first)) headers.push_back(header);
  }
  if (!intercepted) {
    // An empty owner means no client handler can be asked about a certificate failure.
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
  // Cancel ends the connection with no response. Handler writes the handler's own answer. Network
  // falls through and fetches the request as the handler left it.
  switch (job->Begin()) {
    case ResourceJob::Route::Cancel:
      return false;
    case ResourceJob::Route::Handler:
      return Answer(stream, *job, head, keepAlive);
    case ResourceJob::Route::Network:
      break;
  }
  // The handler may have changed the request on its way.
  UpstreamRequest upstream{request->GetMethod().ToString(), request->GetURL().ToString(), {}, {}};
  request->GetHeaderMap(map);
  for (const auto& [name, value] : map) upstream.headers.emplace_back(name.ToString(), value.ToString());
  // Post data the handler left on the request replaces the original body.
  if (CefRefPtr<CefPostData> postData = request->GetPostData()) upstream.body = postData->ToBytes();
  return Fetch(stream, owner, std::move(upstream), headRequest, keepAlive);
}

bool FrontEndProxy::Answer(ProxyStream& stream, ResourceJob& job, const HttpRequestHead& head, bool keepAlive) {
  CefRefPtr<CefResponse> response = job.Response();
  // When the handler reports an error, no response is written and the connection ends.
  if (response->GetError() != ERR_NONE) {
    job.Abandon();
    return false;
  }
  ResponseWriter writer(stream, head.method == "HEAD");
  HeaderList headers = ResponseHeaders(response);
  // A status of zero or less defaults to 200.
  int status = response->GetStatus() > 0 ? response->GetStatus() : 200;
  std::string reason = response->GetStatusText().ToString();
  if (!job.RedirectUrl().empty()) {
    // A redirect forces a 3xx status. A handler status of 200 with a redirect URL goes out as 302
    // Found, with the new Location and an empty body.
    if (status < 300 || status > 399) status = 302;
    reason = "Found";
    RemoveHeader(headers, "Location");
    headers.emplace_back("Location", job.RedirectUrl());
    writer.Head(status, reason, headers, 0, keepAlive);
    job.Abandon();
    return writer.Finish() && keepAlive;
  }

  const std::optional<std::string> range = FindHeader(head.headers, "Range");
  // Only a 200 is cut to the range. Other statuses with a Range header take the streaming path
  // below.
  if (range && status == 200) {
    // A handler that knows nothing of ranges: cut the range out of its whole body.
    std::string whole;
    std::string chunk;
    while (job.Read(chunk)) whole += chunk;
    size_t first = 0;
    size_t last = 0;
    switch (FitRange(*range, whole.size(), first, last)) {
      case RangeFit::Part:
        // With first 0 and last 99 of a 1000-byte body, this sends 100 bytes with Content-Range
        // "bytes 0-99/1000".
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

  // A negative length means the handler gave none. The body is then streamed until Read returns
  // false.
  const int64_t length = job.Length();
  writer.Head(status, reason, headers, length, keepAlive);
  int64_t sent = 0;
  std::string chunk;
  bool more = true;
  while (more) {
    more = job.Read(chunk);
    // Bytes past the announced length are cut off: with length 10 and 8 bytes sent, a 5-byte chunk
    // is trimmed to 2.
    if (length >= 0 && sent + static_cast<int64_t>(chunk.size()) > length) {
      chunk.resize(static_cast<size_t>(length - sent));
    }
    sent += static_cast<int64_t>(chunk.size());
    if (!writer.Body(chunk)) {
      job.Abandon();
      return false;
    }
    // Stops as soon as the announced length is reached, even if the handler has more.
    if (length >= 0 && sent == length) break;
  }
  // A job left before its last Read is abandoned.
  if (more) job.Abandon();
  // A body shorter than announced cannot be framed: the connection ends.
  return writer.Finish() && keepAlive && (length < 0 || sent == length);
}

// Loops only after the user accepts a failing certificate, then rebuilds Options() with that
// acceptance and fetches the same request again.
bool FrontEndProxy::Fetch(ProxyStream& stream, const RequestOwner& owner, UpstreamRequest request, bool headRequest,
                          bool keepAlive) {
  for (;;) {
    ResponseWriter writer(stream, headRequest);
    const UpstreamOutcome outcome = FetchUpstream(request, Options(), writer, keepAlive);
    switch (outcome.kind) {
      case UpstreamOutcome::Kind::Done:
        // The connection stays open only if the request allowed keep-alive.
        return keepAlive;
      case UpstreamOutcome::Kind::Failed:
        // No answer at all: the browser sees the connection end, as it
        // would for the server itself.
        return false;
      case UpstreamOutcome::Kind::CertificateFailed: {
        const std::string host = HostOfUri(request.url);
        {
          // An accepted certificate that fails again (its name, say) is not asked about twice.
          std::lock_guard lock(mutex_);
          auto accepted = accepted_.find(host);
          // An empty fingerprint also ends the exchange without asking.
          if (outcome.fingerprint.empty() || (accepted != accepted_.end() && accepted->second == outcome.fingerprint)) {
            return false;
          }
        }
        if (!AskCertificate(owner, request.url, outcome.certificateFlags)) return false;
        std::lock_guard lock(mutex_);
        // Recorded before the loop fetches again.
        accepted_[host] = outcome.fingerprint;
        break;
      }
    }
  }
}

// Blocks the connection thread until the handler's callback settles the decision on the UI thread.
// It checks stopping_ every 100 ms, so an unanswered prompt cannot hold up shutdown.
bool FrontEndProxy::AskCertificate(const RequestOwner& owner, const std::string& url, unsigned flags) {
  struct Decision {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    bool allow = false;
  };
  // Shared, because the UI task and its callback may outlive this call when shutdown returns
  // early.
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
    // With no handler or browser, or when the handler does not take the error, the callback is
    // cancelled.
    if (!handler || !owner.browser ||
        !handler->OnCertificateError(owner.browser, CertErrorFromFlags(static_cast<GTlsCertificateFlags>(flags)),
                                     url, new CefSSLInfo(flags), callback)) {
      callback->Cancel();
    }
  });
  std::unique_lock lock(decision->mutex);
  // The loop on answered also covers spurious wakeups.
  while (!decision->answered) {
    if (stopping_) return false;
    decision->done.wait_for(lock, std::chrono::milliseconds(100));
  }
  return decision->allow;
}

}  // namespace cef_internal
