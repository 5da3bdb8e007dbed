#pragma once
// One side of a proxy connection: a socket, plain or under TLS (OpenSSL),
// read through a buffer so that HTTP heads and bodies can be cut out of it.
// Used by one thread at a time.
#include <openssl/ssl.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace cef_internal {

class ProxyStream {
 public:
  explicit ProxyStream(int fd) : fd_(fd) {}
  ~ProxyStream();
  ProxyStream(const ProxyStream&) = delete;
  ProxyStream& operator=(const ProxyStream&) = delete;

  int Fd() const { return fd_; }
  // Runs the server side of a TLS handshake on the socket; false on failure.
  bool StartTls(SSL_CTX* context, X509* certificate, EVP_PKEY* key);

  // Up to `size` bytes; 0 at the end of the stream or on an error.
  size_t ReadSome(char* out, size_t size);
  // Everything up to and including the empty line that ends an HTTP head;
  // false when the stream ends first or the head grows past `limit`.
  bool ReadHead(std::string& head, size_t limit = 64 * 1024);
  // Exactly `size` bytes appended to `out`.
  bool ReadExact(size_t size, std::string& out);
  // One line without its CRLF.
  bool ReadLine(std::string& line, size_t limit = 8 * 1024);
  bool WriteAll(std::string_view bytes);
  // Bytes received but not yet read (a tunnel passes them on).
  std::string TakeBuffered();

 private:
  bool Fill();

  int fd_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
  size_t used_ = 0;
};

}  // namespace cef_internal
