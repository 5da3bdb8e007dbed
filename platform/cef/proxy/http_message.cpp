/*
 * HTTP/1.x helpers for the proxy. They compare and validate header names and values, parse a
 * request head, decide keep-alive, fit a Range header to a size, and read a request body while
 * refusing ambiguous framing. ResponseWriter builds a response in out_ and writes it to its
 * ProxyStream. The calls go Head once, then Body any number of times, then Finish. failed_ sticks
 * once set, so every later call reports failure.
 */
#include "cef/proxy/http_message.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace cef_internal {

namespace {

// Body flushes only once this many bytes are buffered; smaller writes accumulate in out_.
constexpr size_t kFlushBytes = 32 * 1024;

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Unlike TrimBlanks, this also drops a trailing '\r'.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A chunk size or a Content-Length: digits only (no sign, blank or "0x",
// which strtoull would take), at most 15 of them, so that the value is
// neither wrapped nor absurd.
std::optional<size_t> ParseNumber(std::string_view text, int base) {
  const std::string_view digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
  text = Trim(text);
  // Up to 15 digits stay below 2^60 even in hex, so stoull cannot go out of range. For example,
  // "1f" in base 16 gives 31, while "+5", "0x10" and "" give nullopt.
  if (text.empty() || text.size() > 15 || text.find_first_not_of(digits) != std::string_view::npos) return std::nullopt;
  return static_cast<size_t>(std::stoull(std::string(text), nullptr, base));
}

// Optional white space around a header value.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A request target: visible ASCII only.
bool IsTarget(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c <= ' ' || c == 127) return false;
  }
  return true;
}

}  // namespace

bool IsSameHeaderName(std::string_view a, std::string_view b) { return SameName(a, b); }

bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar); }

bool IsOneLine(std::string_view text) {
  // A string_view of length 3, so the NUL is part of the set rather than ending the literal.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Every name must be a token and every value free of CR, LF and NUL, so no header can start
// another line.
bool IsSafeHeaderList(const HeaderList& headers) {
  return std::all_of(headers.begin(), headers.end(),
                     [](const auto& header) { return IsToken(header.first) && IsOneLine(header.second); });
}

// The first match wins, compared case-insensitively; nullopt tells an absent header from an empty
// one.
std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return std::nullopt;
}

void RemoveHeader(HeaderList& headers, std::string_view name) {
  // Removes every header with that name, not just the first.
  std::erase_if(headers, [&](const auto& header) { return SameName(header.first, name); });
}

// Head drops these from the caller's headers and writes its own Connection and framing instead.
bool IsHopByHop(std::string_view name) {
  static constexpr std::string_view kNames[] = {"Connection",
                                                "Keep-Alive",
                                                "Proxy-Authorization",
                                                "Proxy-Authenticate",
                                                "Proxy-Connection",
                                                "TE",
                                                "Trailer",
                                                "Transfer-Encoding",
                                                "Upgrade"};
  for (std::string_view hop : kNames) {
    if (SameName(hop, name)) return true;
  }
  return false;
}

// The request line needs exactly one space on each side of the target. "GET / HTTP/1.1\r\nHost:
// a\r\n\r\n" gives method GET, target "/" and one header (Host, a). "GET  / HTTP/1.1" has an empty
// target and is rejected.
std::optional<HttpRequestHead> HttpRequestHead::Parse(std::string_view head) {
  HttpRequestHead out;
  size_t end = head.find("\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = head.substr(0, end);
  const size_t first = line.find(' ');
  const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!IsToken(method) || !IsTarget(target) || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
    return std::nullopt;
  }
  out.method = method;
  out.target = target;
  out.version = version;
  head.remove_prefix(end + 2);
  while (!head.empty()) {
    end = head.find("\r\n");
    const std::string_view header = head.substr(0, end);
    // A last line without a CRLF is still taken as a header.
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
    // The empty line ends the head; any bytes after it are ignored here.
    if (header.empty()) break;
    // Folded lines start with a blank: no token before the colon either.
    const size_t colon = header.find(':');
    // A single malformed line rejects the whole head.
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = header.substr(0, colon);
    const std::string_view value = TrimBlanks(header.substr(colon + 1));
    if (!IsToken(name) || !IsOneLine(value)) return std::nullopt;
    out.headers.emplace_back(std::string(name), std::string(value));
  }
  return out;
}

// Connection is used if present, otherwise Proxy-Connection. HTTP/1.0 keeps the connection alive
// only on "keep-alive", and 1.1 unless "close". The whole value is compared, so "keep-alive,
// Upgrade" does not count as keep-alive under 1.0.
bool HttpRequestHead::KeepAlive() const {
  const std::string connection =
      FindHeader(headers, "Connection").value_or(FindHeader(headers, "Proxy-Connection").value_or(""));
  if (version == "HTTP/1.0") return strcasecmp(connection.c_str(), "keep-alive") == 0;
  return strcasecmp(connection.c_str(), "close") != 0;
}

// Only a single "bytes=" range counts; a list or a malformed range means Whole. With size 100:
// "bytes=-30" gives 70..99, "bytes=-200" gives 0..99, "bytes=10-500" gives 10..99, "bytes=100-"
// and "bytes=-0" are Unsatisfiable, and "bytes=20-10" is Whole. first and last are set only for
// Part.
RangeFit FitRange(const std::string& value, size_t size, size_t& first, size_t& last) {
  if (value.rfind("bytes=", 0) != 0 || value.find(',') != std::string::npos) return RangeFit::Whole;
  const std::string spec = value.substr(6);
  const size_t dash = spec.find('-');
  if (dash == std::string::npos) return RangeFit::Whole;
  auto number = [](const std::string& text, size_t& out) {
    // At most 18 digits stay below 2^63, so stoull cannot go out of range.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoull(text);
    return true;
  };
  const std::string from = spec.substr(0, dash);
  const std::string to = spec.substr(dash + 1);
  size_t a = 0;
  size_t b = 0;
  if (from.empty()) {
    if (!number(to, b)) return RangeFit::Whole;
    if (b == 0 || size == 0) return RangeFit::Unsatisfiable;
    first = b >= size ? 0 : size - b;
    last = size - 1;
    return RangeFit::Part;
  }
  if (!number(from, a) || (!to.empty() && (!number(to, b) || b < a))) return RangeFit::Whole;
  if (a >= size) return RangeFit::Unsatisfiable;
  first = a;
  last = to.empty() ? size - 1 : std::min(b, size - 1);
  return RangeFit::Part;
}

bool ReadRequestBody(ProxyStream& stream, const HttpRequestHead& head, std::string& body) {
  // A message whose length can be read two ways is refused: a peer that frames
  // it differently would see another request in the same bytes.
  std::optional<std::string> length;
  for (const auto& [name, value] : head.headers) {
    if (!SameName(name, "Content-Length")) continue;
    // Repeated Content-Length headers are accepted only when their values are identical.
    if (length && *length != value) return false;
    length = value;
  }
  const std::string coding = FindHeader(head.headers, "Transfer-Encoding").value_or("");
  if (!coding.empty() && length) return false;
  // Only the exact value "chunked", in any case, is read; "gzip, chunked" falls through to the
  // refusal below.
  if (strcasecmp(coding.c_str(), "chunked") == 0) {
    for (;;) {
      std::string line;
      if (!stream.ReadLine(line)) return false;
      // Chunk extensions after ';' are ignored.
      const std::optional<size_t> size = ParseNumber(std::string_view(line).substr(0, line.find(';')), 16);
      if (!size) return false;
      if (*size == 0) {
        // Trailers, up to the empty line.
        do {
          if (!stream.ReadLine(line)) return false;
        } while (!line.empty());
        return true;
      }
      // Each chunk's data must be followed directly by an empty line.
      if (!stream.ReadExact(*size, body) || !stream.ReadLine(line) || !line.empty()) return false;
    }
  }
  if (!coding.empty()) return false;
  // No length and no coding means an empty body.
  if (!length) return true;
  const std::optional<size_t> size = ParseNumber(*length, 10);
  return size && stream.ReadExact(*size, body);
}

bool ResponseWriter::Head(int status, std::string_view reason, const HeaderList& headers, int64_t length,
                          bool keepAlive) {
  // A second Head, a status outside 100..999, or a header that is unsafe for a single line marks
  // the writer failed for good.
  if (headWritten_ || status < 100 || status > 999 || !IsOneLine(reason) || !IsSafeHeaderList(headers)) {
    failed_ = true;
    return false;
  }
  // HEAD requests, 1xx, 204 and 304 carry no body. A negative length chunks the body; otherwise
  // remaining_ counts the bytes still owed, and it is -1 when nothing is counted.
  noBody_ = headRequest_ || status == 204 || status == 304 || (status >= 100 && status < 200);
  chunked_ = !noBody_ && length < 0;
  remaining_ = noBody_ || chunked_ ? -1 : length;
  char line[64];
  std::snprintf(line, sizeof line, "HTTP/1.1 %d ", status);
  out_ += line;
  // An empty reason becomes "OK" whatever the status.
  out_ += reason.empty() ? std::string_view("OK") : reason;
  out_ += "\r\n";
  for (const auto& [name, value] : headers) {
    if (IsHopByHop(name) || SameName(name, "Content-Length")) continue;
    out_ += name;
    out_ += ": ";
    out_ += value;
    out_ += "\r\n";
  }
  if (chunked_) {
    out_ += "Transfer-Encoding: chunked\r\n";
  } else if (length >= 0 && (status != 204 && status != 304)) {
    out_ += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  out_ += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  headWritten_ = true;
  return true;
}

// Body before Head fails, and empty writes or writes on bodiless answers succeed without output.
// With remaining_ 3, Body("hello") sends "hel", flushes and returns false.
bool ResponseWriter::Body(std::string_view bytes) {
  if (!headWritten_) failed_ = true;
  if (noBody_ || bytes.empty() || failed_) return !failed_;
  if (remaining_ >= 0) {
    if (static_cast<uint64_t>(remaining_) < bytes.size()) {
      // What fits goes out; the rest would frame another answer.
      out_.append(bytes.substr(0, static_cast<size_t>(remaining_)));
      remaining_ = 0;
      Flush();
      failed_ = true;
      return false;
    }
    remaining_ -= static_cast<int64_t>(bytes.size());
  }
  if (chunked_) {
    char size[32];
    // The size is in hex: 4096 bytes give "1000\r\n".
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    out_ += size;
    out_ += bytes;
    out_ += "\r\n";
  } else {
    out_ += bytes;
  }
  // Writes only when the buffer reaches kFlushBytes; otherwise the bytes wait for a later Body or
  // for Finish.
  return out_.size() < kFlushBytes || Flush();
}

bool ResponseWriter::Finish() {
  if (chunked_) out_ += "0\r\n\r\n";
  // Cleared so a second Finish adds no second terminating chunk.
  chunked_ = false;
  const bool flushed = Flush();
  // Fails when fewer bytes than the declared length were written; after Content-Length 10 with 4
  // bytes sent, remaining_ is 6.
  return flushed && remaining_ <= 0;
}

bool ResponseWriter::Flush() {
  if (failed_) return false;
  // out_ is cleared even when the write fails; once failed, the buffer is neither written nor
  // cleared.
  if (!out_.empty() && !stream_.WriteAll(out_)) failed_ = true;
  out_.clear();
  return !failed_;
}

}  // namespace cef_internal
