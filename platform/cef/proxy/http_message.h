#pragma once
// The HTTP/1.1 pieces the proxy reads and writes: a request head with its
// body, and a response that goes out with a length or in chunks, the head
// and the first body bytes in one write.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cef/proxy/proxy_stream.h"

namespace cef_internal {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Header names compare without case.
bool IsSameHeaderName(std::string_view a, std::string_view b);
// The first value of a header (name without case), or nothing.
std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name);
void RemoveHeader(HeaderList& headers, std::string_view name);
// Connection, Keep-Alive, Proxy-*, TE, Trailer, Transfer-Encoding, Upgrade.
bool IsHopByHop(std::string_view name);

// A method or header name: one or more token characters, so no blank, colon
// or control character (a space before the colon, say) that readers split
// differently.
bool IsToken(std::string_view text);
// A header value or reason phrase that stays on its line: no CR, LF or NUL,
// each of which ends the line early for some reader of the head.
bool IsOneLine(std::string_view text);
// Every name a token and every value on one line.
bool IsSafeHeaderList(const HeaderList& headers);

struct HttpRequestHead {
  std::string method;
  std::string target;  // as sent: "host:port" for CONNECT, an absolute URL to a proxy, or a path
  std::string version;
  HeaderList headers;

  // Nothing when the text is not a request head: the request line is not
  // "<token> <target> HTTP/1.x", or a header line is not "<token>:<value>"
  // with its value on one line (such a head would reach the server or the
  // handlers as other lines than the browser sent).
  static std::optional<HttpRequestHead> Parse(std::string_view head);
  bool KeepAlive() const;
};

enum class RangeFit { Whole, Part, Unsatisfiable };

// One range of "bytes=a-b", "bytes=a-" or "bytes=-n" over a body of `size`
// bytes, as [first, last]. Several ranges or anything unreadable: the whole
// body goes out, as the header allows.
RangeFit FitRange(const std::string& value, size_t size, size_t& first, size_t& last);

// Reads the body that the head announces (Content-Length or chunked).
bool ReadRequestBody(ProxyStream& stream, const HttpRequestHead& head, std::string& body);

class ResponseWriter {
 public:
  ResponseWriter(ProxyStream& stream, bool headRequest) : stream_(stream), headRequest_(headRequest) {}

  // `length` -1: unknown, the body goes in chunks. Statuses and methods
  // without a body send none. False, and nothing written, when a header name
  // is no token or a value or the reason would break its line.
  bool Head(int status, std::string_view reason, const HeaderList& headers, int64_t length, bool keepAlive);
  // False when the client is gone or the bytes pass the announced length
  // (those are not sent: the browser would read them as another answer).
  bool Body(std::string_view bytes);
  // Sends what is buffered and ends the body; false when the client is gone
  // or fewer bytes came than announced (the connection must then close).
  bool Finish();
  bool HeadWritten() const { return headWritten_; }

 private:
  bool Flush();

  ProxyStream& stream_;
  const bool headRequest_;
  bool headWritten_ = false;
  bool chunked_ = false;
  bool noBody_ = false;
  bool failed_ = false;
  int64_t remaining_ = -1;  // body bytes still owed under a Content-Length
  std::string out_;
};

}  // namespace cef_internal
