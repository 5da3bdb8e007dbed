#pragma once
// One HTTP/1.1 request over libcurl, used the way a WinInet request file is:
// add headers, send, read the status and headers, then read the body in
// pieces until it ends.
//
// Always: HTTP/1.1; header lines go out exactly as given (names keep their
// case); the proxy comes from the environment (http_proxy, https_proxy,
// no_proxy); redirects are followed unless the options say not, and an https
// request never follows one to http; no cookie engine; certificate and host-name checks are on, against
// the system store plus SessionOptions::caBundleFile; the body is read until
// the transfer ends, whatever Content-Length said.
//
// An object is bound to the thread that made it.
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/session_options.h"

namespace net {

enum class Method { Get, Post };

enum class ErrorKind {
  None,
  Connect,      // the server could not be reached
  Timeout,      // connecting took too long, or the peer fell silent
  Certificate,  // the server's certificate or host name did not check out
  Redirect,     // a redirect to a refused scheme, or too many of them
  Transfer,     // anything else that broke the exchange
  TooLarge,     // the body passed SessionOptions::maxBodyBytes
  Refused,      // the reader of ReadEach refused a piece of the body
};

struct Error {
  ErrorKind kind = ErrorKind::None;
  std::string message;
};

class HttpRequest {
 public:
  // Nothing when the URL is not an absolute http or https URL or when no
  // transfer handle can be made. Nothing is sent before Send.
  static std::unique_ptr<HttpRequest> Open(Method method, std::string_view url, const SessionOptions& options);
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Adds a header line ("Name: value", or "Name:value", as it should be
  // sent) unless a header of that name was added before. Several lines may be
  // given separated by line breaks. False when one of them was not added.
  bool AddRequestHeadersIfNew(std::string_view lines);

  // Sends the request (with the body for a POST) and waits for the headers
  // of the final answer. False when none arrived (see LastError); a failure
  // later in the body is reported by Read.
  bool Send(std::string_view body = {});

  // The final answer, after a successful Send.
  int StatusCode() const { return status_; }
  // Its status line and header lines as received, each ending in CRLF, then
  // the empty line.
  const std::string& RawHeaders() const { return rawHeaders_; }
  // The value of the first header of that name (any case), trimmed.
  std::optional<std::string> Header(std::string_view name) const;
  // Content-Length as announced; nothing when absent or not a number.
  std::optional<std::uint64_t> ContentLength() const;

  // Fills buffer with up to size body bytes, blocking until size bytes are
  // there or the body has ended. 0 at the end of the body; -1 when the
  // transfer failed (bytes that arrived before the failure are read first).
  std::ptrdiff_t Read(void* buffer, std::size_t size);
  // Reads what remains of the body, appended to `body`. False when the
  // transfer failed. The bytes are moved rather than copied where they can
  // be, so a body is held once, not twice.
  bool ReadToEnd(std::string& body);
  // Hands what remains of the body to `take`, piece by piece as the transfer
  // brings it, each piece straight from libcurl's buffer (at most
  // CURL_MAX_WRITE_SIZE bytes): a body streamed to a file passes through no
  // buffer of ours (what came with the answer's head, or an earlier Read left,
  // goes first, from the request's buffer). `take` returning false ends the
  // transfer there, with a Refused error. True when the body ended and every
  // piece was taken; false when the transfer failed or a piece was refused.
  // Runs on the request's thread; `take` must not call this request.
  using PieceReader = std::function<bool(std::string_view piece)>;
  bool ReadEach(const PieceReader& take);

  const Error& LastError() const { return error_; }

 private:
  HttpRequest(Method method, std::string url, bool secure, SessionOptions options);
  bool Configure();
  void ResetAnswer();
  template <typename Ready>
  void Pump(Ready ready);
  void Finish(CURLcode code);
  void Fail(ErrorKind kind, std::string message);
  void Touch() { lastActivity_ = std::chrono::steady_clock::now(); }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
  static int OnConnected(void* self, char*, char*, int, int);
  static CURLcode OnSslContext(CURL*, void* sslContext, void* self);

  const Method method_;
  const std::string url_;
  const bool secure_;
  const SessionOptions options_;
  const std::thread::id thread_;

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headerList_ = nullptr;
  std::vector<std::string> headerLines_;
  std::string requestBody_;
  char errorText_[CURL_ERROR_SIZE] = {};

  // The exchange.
  bool sent_ = false;
  bool running_ = false;
  bool connected_ = false;
  bool headersDone_ = false;
  bool done_ = false;
  int triesLeft_ = 0;
  curl_off_t uploaded_ = 0;
  std::chrono::steady_clock::time_point lastActivity_;
  std::string block_;  // the header block being received
  std::string rawHeaders_;
  int status_ = 0;
  std::string body_;                     // received, not yet read
  const PieceReader* reader_ = nullptr;  // during ReadEach: takes each piece instead of body_
  std::size_t bodyTotal_ = 0;            // received in all, read or not
  std::size_t bodyPos_ = 0;
  Error error_;
};

}  // namespace net
