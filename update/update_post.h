#pragma once
// The POST of a request body to the update service. Three callers share it
// and differ only in the cookie they send, their log tags and what they take
// from the answer: the client update and the offline-package update take the
// body (with the report's cookies), the start-up report takes the raw headers
// (with the whitelist cookie).
//
// Certificates and host names are checked on every request (the system store
// plus [Network] CaBundle); redirects are not followed (a redirect is no
// answer); compressed answers are decoded; a body is read to its end into a
// buffer that grows up to kMaxUpdateAnswerBytes (counted as decoded, as it
// arrives: the request ends there), never sized from what Content-Length
// announces. Runs on the caller's thread and blocks it
// (connect, send and receive time-outs of 5 s, two connection tries).
#include <cstddef>
#include <string>

inline constexpr std::size_t kMaxUpdateAnswerBytes = 4 * 1024 * 1024;

// Offline-package update: the answer's body, "" on any failure or a status
// other than 200.
namespace HttpPost {
std::wstring HttpPostJson(const std::wstring& url, const std::wstring& requestJson);
}

// The start-up report: true when the status was 200; headers gets the raw
// response headers (status line and header lines, each ending in CRLF).
class CPostReport {
 public:
  static bool HttpPostJson(const std::wstring& url, const std::wstring& requestJson, std::wstring& headers);
};

// The client update's POST (the same contract as HttpPost's).
std::wstring UpdateHttpPostJson(const std::wstring& url, const std::wstring& requestJson);
