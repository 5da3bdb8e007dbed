// What the proxy does with the bytes of a client connection: heads cut out
// of the stream, parsed, their bodies read (length or chunks), one after the
// other as on a kept-alive connection.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "cef/proxy/http_message.h"
#include "cef/proxy/proxy_stream.h"

using namespace cef_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;  // stays within one socket buffer
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  const int buffer = 256 * 1024;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  if (write(fds[0], data, size) != static_cast<ssize_t>(size)) {
    close(fds[0]);
    close(fds[1]);
    return 0;
  }
  close(fds[0]);
  ProxyStream stream(fds[1]);
  std::string text;
  while (stream.ReadHead(text)) {
    const auto head = HttpRequestHead::Parse(text);
    if (!head) break;
    (void)head->KeepAlive();
    std::string body;
    if (!ReadRequestBody(stream, *head, body)) break;
  }
  return 0;
}
