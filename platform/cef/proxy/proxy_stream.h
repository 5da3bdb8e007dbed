#pragma once
// One side of a proxy connection: a socket, plain or under TLS (OpenSSL),
// read through a buffer so that HTTP heads and bodies can be cut out of it.
// Used by one thread at a time.
//
// The socket is non-blocking: every wait is a poll that ends at the read
// deadline (reads), after the write time-out without progress (writes), or
// when the wake descriptor becomes readable (the proxy stops). So no peer can
// hold the thread that serves it for longer than its deadlines allow.
#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace cef_internal {

class ProxyStream {
 public:
  using Clock = std::chrono::steady_clock;

  // `wakeFd`: readable once every wait must end (-1: none).
  explicit ProxyStream(int fd, int wakeFd = -1);
  ~ProxyStream();
  ProxyStream(const ProxyStream&) = delete;
  ProxyStream& operator=(const ProxyStream&) = delete;

  int Fd() const { return fd_; }
  // Reads (the TLS handshake included) fail once `deadline` has passed.
  void SetReadDeadline(Clock::time_point deadline) { readDeadline_ = deadline; }
  // A read also fails when no byte comes for this long.
  void SetReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
  // A write fails when the peer takes nothing for this long.
  void SetWriteTimeout(std::chrono::milliseconds timeout) { writeTimeout_ = timeout; }
  // Runs the server side of a TLS handshake on the socket; false on failure.
  bool StartTls(SSL_CTX* context, X509* certificate, EVP_PKEY* key);

  // Everything up to and including the empty line that ends an HTTP head;
  // false when the stream ends first or the head grows past `limit`.
  bool ReadHead(std::string& head, size_t limit = kHeadLimit);
  // Exactly `size` bytes appended to `out`.
  bool ReadExact(size_t size, std::string& out);
  // One line without its CRLF.
  bool ReadLine(std::string& line, size_t limit = 8 * 1024);
  bool WriteAll(std::string_view bytes);
  // Bytes received but not yet read (a tunnel passes them on).
  std::string TakeBuffered();

  // Plain socket: takes in what has arrived, never waiting; false when the
  // peer has closed or the socket failed.
  bool ReadArrived();
  // The buffer holds a whole head, which ReadHead then returns at once.
  bool HasHead() const;
  size_t Buffered() const { return buffer_.size() - used_; }
  // Bytes that are read without the socket becoming readable again
  // (buffered here or inside TLS).
  bool HasPending() const;

  static constexpr size_t kHeadLimit = 64 * 1024;

 private:
  bool Fill();
  // Waits for `events` on the socket until `deadline`; false on time-out,
  // wake-up or error.
  bool Wait(short events, Clock::time_point deadline) const;
  // When the current read wait ends.
  Clock::time_point ReadWaitEnd() const;

  int fd_;
  int wakeFd_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
  size_t used_ = 0;
  Clock::time_point readDeadline_ = Clock::time_point::max();
  std::chrono::milliseconds readTimeout_{std::chrono::milliseconds::max()};
  std::chrono::milliseconds writeTimeout_{std::chrono::milliseconds::max()};
};

}  // namespace cef_internal
