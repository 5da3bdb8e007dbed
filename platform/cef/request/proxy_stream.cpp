/*
 * Reads a socket, plain or under the OpenSSL session StartTls sets up, into one buffer with a read
 * cursor, and cuts HTTP heads, CRLF lines, exact-size bodies and raw chunks out of it. Every
 * reader consumes from used_ and calls Fill, the only step that receives bytes, when the unread
 * part runs out or lacks its delimiter.
 */
#include "cef/request/proxy_stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cef_internal {

// The stream owns the descriptor: it is closed even when no TLS session was ever made.
ProxyStream::~ProxyStream() {
  if (ssl_) {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  ::close(fd_);
}

bool ProxyStream::StartTls(SSL_CTX* context, X509* certificate, EVP_PKEY* key) {
  ssl_ = SSL_new(context);
  if (!ssl_ || SSL_use_certificate(ssl_, certificate) != 1 || SSL_use_PrivateKey(ssl_, key) != 1 ||
      SSL_set_fd(ssl_, fd_) != 1) {
    return false;
  }
  // Bytes the client sent after CONNECT belong to the handshake.
  if (used_ < buffer_.size()) return false;
  buffer_.clear();
  used_ = 0;
  return SSL_accept(ssl_) == 1;
}

bool ProxyStream::Fill() {
  // Once every buffered byte has been consumed the buffer is emptied, so it does not keep growing
  // over a long connection.
  if (used_ > 0 && used_ == buffer_.size()) {
    buffer_.clear();
    used_ = 0;
  }
  char chunk[16384];
  const size_t got = [&]() -> size_t {
    if (ssl_) {
      size_t n = 0;
      return SSL_read_ex(ssl_, chunk, sizeof chunk, &n) == 1 ? n : 0;
    }
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? static_cast<size_t>(n) : 0;
    }
  }();
  // End of stream and an error both come back as 0, so callers cannot tell them apart.
  if (got == 0) return false;
  buffer_.append(chunk, got);
  return true;
}

size_t ProxyStream::ReadSome(char* out, size_t size) {
  if (used_ == buffer_.size() && !Fill()) return 0;
  const size_t count = std::min(size, buffer_.size() - used_);
  std::memcpy(out, buffer_.data() + used_, count);
  used_ += count;
  return count;
}

bool ProxyStream::ReadHead(std::string& head, size_t limit) {
  for (;;) {
    const size_t end = buffer_.find("\r\n\r\n", used_);
    if (end != std::string::npos) {
      head.assign(buffer_, used_, end + 4 - used_);
      used_ = end + 4;
      return true;
    }
    // The limit is checked against unread bytes before each fill, so the buffer can pass it by up
    // to one 16384-byte chunk before the read fails.
    if (buffer_.size() - used_ > limit || !Fill()) return false;
  }
}

bool ProxyStream::ReadExact(size_t size, std::string& out) {
  while (size > 0) {
    if (used_ == buffer_.size() && !Fill()) return false;
    const size_t count = std::min(size, buffer_.size() - used_);
    out.append(buffer_, used_, count);
    used_ += count;
    size -= count;
  }
  return true;
}

bool ProxyStream::ReadLine(std::string& line, size_t limit) {
  for (;;) {
    const size_t end = buffer_.find("\r\n", used_);
    if (end != std::string::npos) {
      line.assign(buffer_, used_, end - used_);
      used_ = end + 2;
      return true;
    }
    if (buffer_.size() - used_ > limit || !Fill()) return false;
  }
}

bool ProxyStream::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t written = 0;
    if (ssl_) {
      if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) != 1) return false;
    } else {
      // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written = static_cast<size_t>(n);
    }
    bytes.remove_prefix(written);
  }
  return true;
}

std::string ProxyStream::TakeBuffered() {
  std::string rest = buffer_.substr(used_);
  buffer_.clear();
  used_ = 0;
  return rest;
}

}  // namespace cef_internal
