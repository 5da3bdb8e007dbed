/*
 * Implements ProxyStream's buffered reads and writes over a non-blocking socket, plain or through
 * an OpenSSL session that StartTls sets up. Each read method cuts its piece out of buffer_
 * starting at used_ and calls Fill when it needs more. Fill and WriteAll wait in Wait whenever the
 * socket or OpenSSL asks them to. ReadArrived and HasHead take in a head without blocking, and
 * TakeBuffered hands the unread rest to a tunnel.
 */
#include "cef/proxy/proxy_stream.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cef_internal {

namespace {

// Milliseconds for poll until `deadline`, at most a minute per call (the
// caller loops), 0 once it has passed.
int PollTimeout(ProxyStream::Clock::time_point deadline) {
  // With no deadline each poll waits one minute and Wait loops. Otherwise the time left is rounded
  // up, so 1.2 ms left becomes 2 ms and poll does not return just before the deadline.
  if (deadline == ProxyStream::Clock::time_point::max()) return 60 * 1000;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ProxyStream::Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60 * 1000));
}

// `now + timeout` without overflowing for "no time-out".
ProxyStream::Clock::time_point After(std::chrono::milliseconds timeout) {
  // Adding milliseconds::max() to now would overflow, so that value maps to time_point::max(),
  // which PollTimeout and Wait treat as no end.
  if (timeout == std::chrono::milliseconds::max()) return ProxyStream::Clock::time_point::max();
  return ProxyStream::Clock::now() + timeout;
}

}  // namespace

ProxyStream::ProxyStream(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {
  const int flags = fcntl(fd_, F_GETFL);
  // Every recv and send must return EAGAIN instead of blocking, so that all waiting goes through
  // Wait's poll with its deadlines and wake descriptor.
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

ProxyStream::~ProxyStream() {
  if (ssl_) {
    // One try at a close notify; a peer that reads nothing gets none.
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  ::close(fd_);
}

bool ProxyStream::Wait(short events, Clock::time_point deadline) const {
  for (;;) {
    pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
    const int timeout = PollTimeout(deadline);
    // With no wake descriptor, only the first entry is passed to poll.
    const int ready = poll(fds, wakeFd_ >= 0 ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A wake-up wins over a socket that is ready at the same moment, so a stopping proxy ends
    // every wait.
    if (wakeFd_ >= 0 && fds[1].revents) return false;
    // Hang-ups and errors count as ready: the next call reports them.
    if (fds[0].revents) return true;
    // poll returned on its capped time-out; the loop continues until the real deadline has passed.
    if (Clock::now() >= deadline) return false;
  }
}

// The earlier of the overall deadline and the idle time counted from this wait. For example, with
// the deadline 10 s away and a 2 s read timeout, this wait ends in 2 s.
ProxyStream::Clock::time_point ProxyStream::ReadWaitEnd() const { return std::min(readDeadline_, After(readTimeout_)); }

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
  for (;;) {
    ERR_clear_error();
    const int result = SSL_accept(ssl_);
    if (result == 1) return true;
    const int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ) {
      if (!Wait(POLLIN, ReadWaitEnd())) return false;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      if (!Wait(POLLOUT, ReadWaitEnd())) return false;
    } else {
      return false;
    }
  }
}

// The buffer is emptied only once every byte has been consumed, so that offsets held in used_ stay
// valid.
bool ProxyStream::Fill() {
  if (used_ > 0 && used_ == buffer_.size()) {
    buffer_.clear();
    used_ = 0;
  }
  char chunk[16384];
  for (;;) {
    short want = POLLIN;
    // A TLS read can need the socket writable first; in that case it waits for POLLOUT and retries
    // the same read.
    if (ssl_) {
      size_t got = 0;
      ERR_clear_error();
      const int result = SSL_read_ex(ssl_, chunk, sizeof chunk, &got);
      if (result == 1) {
        buffer_.append(chunk, got);
        return true;
      }
      const int error = SSL_get_error(ssl_, result);
      if (error == SSL_ERROR_WANT_WRITE) {
        want = POLLOUT;
      } else if (error != SSL_ERROR_WANT_READ) {
        return false;
      }
    } else {
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got > 0) {
        buffer_.append(chunk, static_cast<size_t>(got));
        return true;
      }
      // recv returning 0 means the peer closed the connection.
      if (got == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    }
    if (!Wait(want, ReadWaitEnd())) return false;
  }
}

bool ProxyStream::ReadArrived() {
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got > 0) {
      buffer_.append(chunk, static_cast<size_t>(got));
      // Stops early once the unread bytes pass kHeadLimit, which keeps a fast sender from growing
      // the buffer here. It returns true so that the caller can see the size through Buffered.
      if (buffer_.size() - used_ > kHeadLimit) return true;
      continue;
    }
    if (got == 0) return false;
    if (errno == EINTR) continue;
    // true: everything that had arrived is in the buffer.
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

bool ProxyStream::HasHead() const { return buffer_.find("\r\n\r\n", used_) != std::string::npos; }

// OpenSSL can hold decrypted bytes that poll on the socket would never report.
bool ProxyStream::HasPending() const { return used_ < buffer_.size() || (ssl_ && SSL_has_pending(ssl_)); }

bool ProxyStream::ReadHead(std::string& head, size_t limit) {
  for (;;) {
    const size_t end = buffer_.find("\r\n\r\n", used_);
    if (end != std::string::npos) {
      // The head keeps its closing CRLF CRLF. For example, with "GET / HTTP/1.1\r\n\r\nX" and
      // used_ at 0, end is 14, the head is 18 bytes, used_ becomes 18, and "X" stays buffered.
      head.assign(buffer_, used_, end + 4 - used_);
      used_ = end + 4;
      return true;
    }
    // The limit is checked against all unread bytes before asking for more, so a head without an
    // end fails after about `limit` bytes.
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
    short want = POLLOUT;
    if (ssl_) {
      size_t written = 0;
      ERR_clear_error();
      // On success it drops what was written and loops until the view is empty.
      const int result = SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written);
      if (result == 1) {
        bytes.remove_prefix(written);
        continue;
      }
      // A retry repeats the call with the same bytes, as OpenSSL requires.
      const int error = SSL_get_error(ssl_, result);
      if (error == SSL_ERROR_WANT_READ) {
        want = POLLIN;
      } else if (error != SSL_ERROR_WANT_WRITE) {
        return false;
      }
    } else {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<size_t>(sent));
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      // send returning 0, or any error other than EAGAIN, ends the write.
      if (sent == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    }
    // The write time-out restarts on each wait, so it measures time without progress, not total
    // time.
    if (!Wait(want, After(writeTimeout_))) return false;
  }
  return true;
}

std::string ProxyStream::TakeBuffered() {
  // The unread bytes are returned and the buffer is reset, so the stream holds nothing afterwards.
  std::string rest = buffer_.substr(used_);
  buffer_.clear();
  used_ = 0;
  return rest;
}

}  // namespace cef_internal
