// FrontEndProxy's requests on a worker: the proxy's own requests, those
// inside a decrypted CONNECT, the tunnels to hosts it does not intercept and
// the fetches from the real servers.
#include "cef/proxy/front_end_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "cef/proxy/proxy_internal.h"
#include "cef/proxy/tunnel_connect.h"
#include "cef/uri_host.h"

namespace cef_internal {

using namespace proxy_detail;

namespace {

constexpr char kBadGateway[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// "host:port" or "[v6]:port" of a CONNECT line.
bool SplitAuthority(const std::string& authority, std::string& host, std::string& port) {
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos || colon + 1 == authority.size()) return false;
  host = authority.substr(0, colon);
  port = authority.substr(colon + 1);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return !host.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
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

}  // namespace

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

}  // namespace cef_internal
