#pragma once
// The settings of one HTTP(S) session: its time-outs, how often a failed
// connection is tried again, and the extra certificate authorities it trusts.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace net {

struct SessionOptions {
  // Time allowed to open the connection (TCP and TLS handshake), per try.
  std::chrono::milliseconds connectTimeout{60000};
  // Longest pause in sending the request body, and in receiving the answer
  // (headers or body) once the connection is up.
  std::chrono::milliseconds sendTimeout{60000};
  std::chrono::milliseconds receiveTimeout{60000};
  // How many times a connection is tried before its failure is final (at least one).
  int connectRetries = 1;
  // A PEM file of certificate authorities trusted besides the system store;
  // empty for the system store alone. A file that cannot be read fails every
  // HTTPS request rather than being skipped.
  std::string caBundleFile;
  // Whether a redirect is followed. When not, the redirect itself is the
  // final answer (its status, headers and body).
  bool followRedirects = true;
  // Whether a compressed answer (gzip, deflate, br, zstd) is decoded before
  // it is read. A request that names its own Accept-Encoding keeps that line.
  bool decodeContent = false;
  // The most body bytes (as decoded) the answer may have. The transfer ends
  // as soon as more arrive, with a TooLarge error, so a small compressed
  // answer cannot unpack into the reader's memory without end. Nothing: no cap
  // (for bodies streamed elsewhere, which the caller bounds itself).
  std::optional<std::size_t> maxBodyBytes;
  // Asked while the request waits on the network (at least every 100 ms);
  // true ends the request at once with a Transfer error, so a worker stuck on
  // a silent server can be told to end without waiting out its time-outs.
  // Called on the request's thread; empty: never stops.
  std::function<bool()> stopRequested;
};

}  // namespace net
