/*
 * Drives one HTTP/1.1 exchange through a libcurl easy handle attached to a multi handle of its
 * own, so every wait happens in Pump on the caller's thread, where the stop question and the idle
 * time-outs are checked. Open parses the URL, and Configure sets the options and the static
 * callbacks, each of which is handed `this`. Send builds the header list and body, then pumps
 * until OnHeader or OnBody marks the final answer's head as done. Read, ReadToEnd and ReadEach
 * then pump until OnBody has appended to body_ or handed a piece to the reader. Finish tries again
 * a connection that never came up, and Fail keeps only the first error, so later failures never
 * hide the first cause.
 */
#include "net/http_request.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>

#include "net/url_parts.h"

namespace net {
namespace {

// Given to CURLOPT_MAXREDIRS: one redirect past this ends the transfer with
// CURLE_TOO_MANY_REDIRECTS, which KindOf reports as Redirect.
constexpr int kMaxRedirects = 10;
// How long a request with a stop question waits on the network between two askings.
constexpr int kStopPollMs = 100;
constexpr long kReceiveBufferBytes = 64 * 1024;

// call_once makes the first Configure on any thread run curl_global_init, and any other caller
// waits until that first run has returned.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Bytes go through unsigned char because tolower of a negative char is undefined; "content-length"
// matches "Content-Length".
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Dropping '\r' and '\n' as well as blanks is what removes the CRLF a received header line still
// carries.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The value of the first "name:" line of a header block (the status line is
// never a match, having no colon before its first blank).
std::optional<std::string> FindHeader(std::string_view block, std::string_view name) {
  // A last line without '\n' gives end == npos, so substr takes the rest and the loop ends; lines
  // with no colon are passed over.
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, colon)), name)) {
      return std::string(Trim(line.substr(colon + 1)));
    }
  }
  return std::nullopt;
}

// Reads the number after the first blank: "HTTP/1.1 200 OK" gives 200, while a block with no blank
// or no digits there gives 0, since from_chars leaves status untouched when it fails.
int StatusOf(std::string_view block) {
  // "HTTP/1.1 200 OK"
  const std::size_t blank = block.find(' ');
  if (blank == std::string_view::npos) return 0;
  int status = 0;
  std::from_chars(block.data() + blank + 1, block.data() + block.size(), status);
  return status;
}

// Any code not listed is a Transfer error, and so is the CURLE_WRITE_ERROR that follows a refused
// body; OnBody has already recorded the real reason, and Fail keeps that first one.
ErrorKind KindOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ErrorKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return ErrorKind::Certificate;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
      return ErrorKind::Redirect;
    default:
      return ErrorKind::Transfer;
  }
}

}  // namespace

// The URL is parsed before any handle is made; its scheme decides which redirect protocols
// Configure allows.
std::unique_ptr<HttpRequest> HttpRequest::Open(Method method, std::string_view url, const SessionOptions& options) {
  const auto parts = ParseUrl(url);
  if (!parts) return nullptr;
  std::unique_ptr<HttpRequest> request(new HttpRequest(method, std::string(url), parts->secure, options));
  if (!request->Configure()) return nullptr;
  return request;
}

// thread_ is the creating thread, which every public call asserts it runs on.
HttpRequest::HttpRequest(Method method, std::string url, bool secure, SessionOptions options)
    : method_(method),
      url_(std::move(url)),
      secure_(secure),
      options_(std::move(options)),
      thread_(std::this_thread::get_id()) {}

// The easy handle is taken out of the multi handle before either is cleaned up;
// curl_slist_free_all accepts a null list when Send never ran.
HttpRequest::~HttpRequest() {
  if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  if (multi_ != nullptr) curl_multi_cleanup(multi_);
  curl_slist_free_all(headerList_);
}

bool HttpRequest::Configure() {
  GlobalInit();
  easy_ = curl_easy_init();
  multi_ = curl_multi_init();
  if (easy_ == nullptr || multi_ == nullptr) return false;
  // set calls curl_easy_setopt before testing ok, so one failed option still lets every later
  // option be set, while ok stays false.
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    ok = curl_easy_setopt(easy_, option, value) == CURLE_OK && ok;
  };
  set(CURLOPT_URL, url_.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  // An https download never continues over plain http.
  set(CURLOPT_REDIR_PROTOCOLS_STR, secure_ ? "https" : "http,https");
  set(CURLOPT_FOLLOWLOCATION, options_.followRedirects ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // "" names every encoding this libcurl decodes.
  if (options_.decodeContent) set(CURLOPT_ACCEPT_ENCODING, "");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // The extra authorities are added to each new TLS context; a shared cached
  // store would carry them past this request.
  set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
  // The context callback is only installed when there is a bundle; otherwise the system store
  // alone is used.
  if (!options_.caBundleFile.empty()) {
    set(CURLOPT_SSL_CTX_FUNCTION, &HttpRequest::OnSslContext);
    set(CURLOPT_SSL_CTX_DATA, static_cast<void*>(this));
  }
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, options_.connectTimeout.count())));
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  set(CURLOPT_ERRORBUFFER, errorText_);
  set(CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  set(CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &HttpRequest::OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  set(CURLOPT_PREREQFUNCTION, &HttpRequest::OnConnected);
  set(CURLOPT_PREREQDATA, static_cast<void*>(this));
  // False makes Open return nothing, and the destructor frees whatever handles were made.
  return ok;
}

// Names are compared without case against every line taken so far: "Accept: a\nAccept: b" keeps
// the first line, skips the second and returns false. Blank lines are skipped without making the
// result false.
bool HttpRequest::AddRequestHeadersIfNew(std::string_view lines) {
  assert(std::this_thread::get_id() == thread_);
  bool all = true;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = Trim(lines.substr(0, end));
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
      all = false;
      continue;
    }
    const std::string_view name = Trim(line.substr(0, colon));
    // Each stored line was trimmed and had a colon past its start, so find(':') always finds the
    // name's end.
    const bool present = std::any_of(headerLines_.begin(), headerLines_.end(), [&](const std::string& existing) {
      return EqualsNoCase(Trim(std::string_view(existing).substr(0, existing.find(':'))), name);
    });
    if (present) {
      all = false;
      continue;
    }
    headerLines_.emplace_back(line);
  }
  return all;
}

bool HttpRequest::Send(std::string_view body) {
  assert(std::this_thread::get_id() == thread_);
  if (sent_) {
    Fail(ErrorKind::Transfer, "request sent twice");
    return false;
  }
  sent_ = true;
  // The list is built only here, so headers added after Send never go out.
  for (const std::string& line : headerLines_) headerList_ = curl_slist_append(headerList_, line.c_str());
  // No "Expect: 100-continue" round trip before a large body.
  headerList_ = curl_slist_append(headerList_, "Expect:");
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
  if (method_ == Method::Post) {
    // The body is held by the request because libcurl keeps a pointer to CURLOPT_POSTFIELDS data;
    // its size also tells Pump whether sending is still under way.
    requestBody_.assign(body);
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, requestBody_.c_str());
  } else {
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  }
  // At least one try even when connectRetries is zero or negative; Finish uses up one per failed
  // connection.
  triesLeft_ = std::max(1, options_.connectRetries);
  ResetAnswer();
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
    Fail(ErrorKind::Transfer, "cannot start the transfer");
    return false;
  }
  running_ = true;
  Touch();
  Pump([this] { return headersDone_; });
  // The transfer ended without a head that OnHeader accepted, for example one whose status line
  // StatusOf read as 0 and no body came, so libcurl's own response code stands in.
  if (!headersDone_ && done_ && error_.kind == ErrorKind::None) {
    // Ended without a final block we recognised: take the last one seen.
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    status_ = static_cast<int>(status);
    rawHeaders_ = block_;
    headersDone_ = true;
  }
  // A failure after the headers (a cut body) is reported by Read, once the
  // bytes that did arrive have been read.
  return headersDone_;
}

std::optional<std::string> HttpRequest::Header(std::string_view name) const { return FindHeader(rawHeaders_, name); }

// Only a text that is all digits counts: "12abc", "-1" or a number past uint64 give nothing.
std::optional<std::uint64_t> HttpRequest::ContentLength() const {
  const auto text = Header("Content-Length");
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), length);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return length;
}

// body_ is refilled only once it has been used up. With size 10 and 4 bytes held when the transfer
// ends, this call returns 4, and the next returns 0, or -1 after a failure.
std::ptrdiff_t HttpRequest::Read(void* buffer, std::size_t size) {
  assert(std::this_thread::get_id() == thread_);
  if (!sent_) return -1;
  char* out = static_cast<char*>(buffer);
  std::size_t copied = 0;
  while (copied < size) {
    if (bodyPos_ == body_.size()) {
      body_.clear();
      bodyPos_ = 0;
      Pump([this] { return !body_.empty(); });
      if (body_.empty()) break;
    }
    const std::size_t n = std::min(size - copied, body_.size() - bodyPos_);
    std::memcpy(out + copied, body_.data() + bodyPos_, n);
    bodyPos_ += n;
    copied += n;
  }
  // -1 only once nothing was copied, so bytes that came before a failure are handed out first.
  if (copied == 0 && error_.kind != ErrorKind::None) return -1;
  return static_cast<std::ptrdiff_t>(copied);
}

bool HttpRequest::ReadToEnd(std::string& body) {
  assert(std::this_thread::get_id() == thread_);
  if (!sent_) return false;
  for (;;) {
    if (bodyPos_ < body_.size()) {
      // Nothing taken yet from body_ and an empty target: the buffer is swapped in, not copied.
      if (body.empty() && bodyPos_ == 0) {
        body.swap(body_);
      } else {
        body.append(body_, bodyPos_);
      }
    }
    body_.clear();
    bodyPos_ = 0;
    Pump([this] { return !body_.empty(); });
    // Pump brought nothing new, so the transfer is done or failed.
    if (body_.empty()) return error_.kind == ErrorKind::None;
  }
}

bool HttpRequest::ReadEach(const PieceReader& take) {
  assert(std::this_thread::get_id() == thread_);
  if (!sent_) return false;
  // What came with the answer's head, or an earlier Read left, goes first, in
  // pieces no larger than libcurl's.
  for (std::string_view held = std::string_view(body_).substr(bodyPos_); !held.empty();) {
    // Held bytes are cut to libcurl's largest write, so the reader sees the same piece sizes as
    // later.
    const std::string_view piece = held.substr(0, CURL_MAX_WRITE_SIZE);
    held.remove_prefix(piece.size());
    if (!take(piece)) {
      Fail(ErrorKind::Refused, "the reader refused the body");
      break;
    }
  }
  body_.clear();
  bodyPos_ = 0;
  // A refusal went through Fail, which set done_, so there is no pumping after it.
  if (error_.kind != ErrorKind::None) return false;
  // reader_ points at the caller's function only while this Pump runs; OnBody hands pieces to it
  // instead of body_.
  reader_ = &take;
  // The condition is never true, so this pumps until the transfer is done.
  Pump([] { return false; });
  reader_ = nullptr;
  return error_.kind == ErrorKind::None;
}

// Runs at Send and before each retry, so a half-received head of a failed try never counts.
// errorText_ is emptied so Finish can tell whether libcurl wrote a message for this try.
void HttpRequest::ResetAnswer() {
  connected_ = false;
  headersDone_ = false;
  uploaded_ = 0;
  block_.clear();
  rawHeaders_.clear();
  status_ = 0;
  body_.clear();
  bodyPos_ = 0;
  bodyTotal_ = 0;
  errorText_[0] = '\0';
}

template <typename Ready>
void HttpRequest::Pump(Ready ready) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  while (!ready() && !done_) {
    // The stop question is asked before each step, so a stop ends the request even while data
    // keeps arriving.
    if (options_.stopRequested && options_.stopRequested()) {
      Fail(ErrorKind::Transfer, "stopped: the caller ends the request");
      return;
    }
    int running = 0;
    const CURLMcode code = curl_multi_perform(multi_, &running);
    if (code != CURLM_OK) {
      Fail(ErrorKind::Transfer, curl_multi_strerror(code));
      return;
    }
    int queued = 0;
    // Every queued message is drained; Finish may put the handle back for another try.
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE) Finish(message->data.result);
    }
    if (ready() || done_) return;
    // Connecting is timed by libcurl; once connected, a silent peer is timed here.
    int waitMs = 1000;
    // A GET has an empty requestBody_, so only the receive limit applies. With a limit of 60000 ms
    // and 59950 ms idle, the poll waits at most 50 ms before the time-out is checked again.
    if (connected_) {
      const auto limit =
          uploaded_ < static_cast<curl_off_t>(requestBody_.size()) ? options_.sendTimeout : options_.receiveTimeout;
      const auto idle = duration_cast<milliseconds>(std::chrono::steady_clock::now() - lastActivity_);
      if (idle >= limit) {
        Fail(ErrorKind::Timeout, "no data from the server for " + std::to_string(limit.count()) + " ms");
        return;
      }
      waitMs = static_cast<int>(std::min<long long>(waitMs, (limit - idle).count()));
    }
    if (options_.stopRequested) waitMs = std::min(waitMs, kStopPollMs);
    curl_multi_poll(multi_, nullptr, 0, std::max(1, waitMs), nullptr);
  }
}

// The handle comes out of the multi handle first, both on success and before any retry re-adds it.
void HttpRequest::Finish(CURLcode code) {
  curl_multi_remove_handle(multi_, easy_);
  running_ = false;
  if (code == CURLE_OK) {
    done_ = true;
    return;
  }
  // Only a try that never reached the connected stage is repeated. With connectRetries 3,
  // triesLeft_ goes 3 to 2 and 2 to 1, with a retry each time, then 1 to 0, and the failure is
  // final.
  const bool connectFailed = !connected_ && (code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT);
  if (connectFailed && --triesLeft_ > 0) {
    ResetAnswer();
    if (curl_multi_add_handle(multi_, easy_) == CURLM_OK) {
      running_ = true;
      Touch();
      return;
    }
  }
  // libcurl's message in errorText_ is preferred over the generic text of the code.
  Fail(KindOf(code), errorText_[0] != '\0' ? std::string(errorText_) : std::string(curl_easy_strerror(code)));
}

// The first error wins; done_ ends any Pump in progress.
void HttpRequest::Fail(ErrorKind kind, std::string message) {
  if (error_.kind == ErrorKind::None) error_ = Error{kind, std::move(message)};
  if (running_) {
    curl_multi_remove_handle(multi_, easy_);
    running_ = false;
  }
  done_ = true;
}

// libcurl hands over one header line at a time with its line break. A line starting "HTTP/" opens
// a new block, so interim and redirect blocks are replaced, and an empty line ends the block.
std::size_t HttpRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* request = static_cast<HttpRequest*>(self);
  const std::string_view line(data, size * count);
  request->Touch();
  if (line.starts_with("HTTP/")) request->block_.clear();
  request->block_.append(line);
  if (line == "\r\n" || line == "\n") {
    const int status = StatusOf(request->block_);
    // An interim answer, or a redirect that libcurl is about to follow, is
    // not the answer the caller asked for.
    const bool followed = request->options_.followRedirects && status >= 300 && status < 400 && status != 304 &&
                          FindHeader(request->block_, "Location");
    // 1xx answers are interim and 304 is final. A 302 with Location while redirects are followed
    // is skipped, and the next block is read.
    if (status >= 200 && !followed) {
      request->status_ = status;
      request->rawHeaders_ = request->block_;
      request->headersDone_ = true;
    }
  }
  return size * count;
}

std::size_t HttpRequest::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  auto* request = static_cast<HttpRequest*>(self);
  request->Touch();
  if (!request->headersDone_) {
    // libcurl hands over no body of a redirect it follows, so a body
    // belongs to the final answer.
    request->status_ = StatusOf(request->block_);
    request->rawHeaders_ = request->block_;
    request->headersDone_ = true;
  }
  const std::size_t length = size * count;
  const std::optional<std::size_t>& cap = request->options_.maxBodyBytes;
  // The test uses subtraction because bodyTotal_ never exceeds the cap, so nothing can overflow.
  // With cap 100, 90 taken and 20 arriving, 20 > 10 and the body is refused.
  if (cap && length > *cap - request->bodyTotal_) {
    // A short count makes libcurl end the transfer (CURLE_WRITE_ERROR); the
    // reason recorded here is the one reported. Holding on to the bytes before
    // the cap would serve no reader: the body is refused as a whole.
    if (request->error_.kind == ErrorKind::None) {
      request->error_ = {ErrorKind::TooLarge, "the body is larger than " + std::to_string(*cap) + " bytes"};
    }
    return 0;
  }
  request->bodyTotal_ += length;
  if (request->reader_ != nullptr) {
    if ((*request->reader_)(std::string_view(data, length))) return length;
    // As above: the short count ends the transfer, the reason is recorded here.
    if (request->error_.kind == ErrorKind::None) {
      request->error_ = {ErrorKind::Refused, "the reader refused the body"};
    }
    return 0;
  }
  request->body_.append(data, length);
  return length;
}

// Only a change in the uploaded count counts as activity; returning 0 lets the transfer go on.
int HttpRequest::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* request = static_cast<HttpRequest*>(self);
  if (uploaded != request->uploaded_) {
    request->uploaded_ = uploaded;
    request->Touch();
  }
  return 0;
}

// libcurl calls this once the connection is up, before the request is sent. From then on, Pump
// times silence and Finish no longer retries.
int HttpRequest::OnConnected(void* self, char*, char*, int, int) {
  auto* request = static_cast<HttpRequest*>(self);
  request->connected_ = true;
  request->Touch();
  return CURL_PREREQFUNC_OK;
}

CURLcode HttpRequest::OnSslContext(CURL*, void* sslContext, void* self) {
  const auto* request = static_cast<HttpRequest*>(self);
  // Runs after libcurl loaded the system store, so this adds to it.
  const int loaded =
      SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(sslContext), request->options_.caBundleFile.c_str(), nullptr);
  // A bundle that cannot be loaded fails the handshake; KindOf reports it as Certificate.
  return loaded == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace net
