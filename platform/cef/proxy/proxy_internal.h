#pragma once
// What the front-end proxy's source files share: a client connection, the
// canned answers more than one of them writes, and the reading of a request
// head that both the screening on TID_IO and the workers do
// (proxy_internal.cpp).
#include <atomic>
#include <cstdint>
#include <string>

#include "cef/proxy/front_end_proxy.h"
#include "cef/proxy/http_message.h"
#include "cef/proxy/proxy_stream.h"

namespace cef_internal {

namespace proxy_detail {

using Clock = ProxyStream::Clock;

inline constexpr char kBadRequest[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
inline constexpr char kServerError[] =
    "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
inline constexpr char kAuthenticationRequired[] =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"browser\"\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";

std::string LowerHost(const std::string& host);
// The http:// address a request to the proxy is for, or "" when it names none.
std::string ProxiedUrl(const HttpRequestHead& head);
// The path and query a request names, in either form ("/p?q" or
// "http://host/p?q"); "" when it names none.
std::string TargetPath(const std::string& target);
// Whether a request carries no body: no chunks, no length but 0.
bool HasNoBody(const HttpRequestHead& head);

}  // namespace proxy_detail

// A client connection: its stream, and where it stands.
struct FrontEndProxy::Connection {
  Connection(int fd, int wakeFd, std::atomic<size_t>& open) : stream(fd, wakeFd), open(open) { ++open; }
  ~Connection() { --open; }

  ProxyStream stream;
  std::atomic<size_t>& open;
  uint64_t serial = 0;
  proxy_detail::Clock::time_point accepted = proxy_detail::Clock::now();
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

}  // namespace cef_internal
