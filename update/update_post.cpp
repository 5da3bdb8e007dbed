/*
 * Posts the update request JSON for three callers, each described by a PostVariant. The package
 * check and the client check want the body; the start-up report sends the whitelist cookie and
 * wants the response headers. Post builds the session, adds the fixed headers and the cookie,
 * sends, and accepts only status 200. Every failure gives an empty Answer, so both body callers
 * return "" for any error.
 */
#include "update/update_post.h"

#include <chrono>
#include <memory>
#include <string_view>

#include "core/config_info.h"
#include "core/http_session_settings.h"
#include "core/logger.h"
#include "core/string_convert.h"
#include "core/url_for_log.h"
#include "net/http_request.h"
#include "net/url_parts.h"
#include "update/update_request.h"
#include "update/update_workers.h"
#include "win32/format.h"

namespace {

// Handed to MakeSessionOptions as the time-out and the number of connection tries.
constexpr int kTimeoutMs = 5000;
constexpr int kConnectTries = 2;

enum class Take { Body, Headers };
enum class CookieSource { UpdateCookie, Whitelist };

// What tells the three callers apart.
struct PostVariant {
  const wchar_t* tag;  // log tag; null logs nothing
  CookieSource cookie;
  Take take;
  bool endsWithWorkers;  // runs on an update worker: the client's end stops it
};

// The package post runs on the caller's thread, so the workers' stop does not end it; the report's
// null tag keeps it out of the log.
constexpr PostVariant kPackage{L"HttpPost::HttpPostJson", CookieSource::UpdateCookie, Take::Body, false};
constexpr PostVariant kClientUpdate{L"HttpPostJson", CookieSource::UpdateCookie, Take::Body, true};
constexpr PostVariant kReport{nullptr, CookieSource::Whitelist, Take::Headers, false};

constexpr std::string_view kFixedHeaders[] = {
    "Accept: application/json, text/plain, */*",
    "Accept-Encoding: gzip, deflate, br",
    "Accept-Language: zh-cn",
    "Content-Type: application/json;charset=UTF-8",
    "Cache-Control:\tno-cache",
    "User-Agent:Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)",
};

void Log(const PostVariant& variant, const std::wstring& suffix, const std::wstring& text) {
  if (variant.tag != nullptr) WriteLog(std::wstring(variant.tag) + suffix, text);
}

std::string CookieLine(const PostVariant& variant) {
  if (variant.cookie == CookieSource::Whitelist) {
    g_programConfig->Load();
    return "Cookie: whtlst-head=" + CStringToUtf8(g_programConfig->GetText(ConfigKey::UpdateWhitelistCookie));
  }
  return "Cookie: " + CStringToUtf8(GetUpdateCookie());
}

struct Answer {
  bool ok = false;
  std::wstring text;  // the body or the raw headers
};

Answer Post(const PostVariant& variant, const std::wstring& url, const std::wstring& requestJson) {
  if (url.empty()) return {};
  const std::string target = CStringToUtf8(url);
  if (!net::ParseUrl(target)) {
    Log(variant, L" exception", L"not an http(s) URL: " + UrlForLog(url));
    return {};
  }
  net::SessionOptions options = MakeSessionOptions(kTimeoutMs, kConnectTries);
  // Redirects are not followed, so a 3xx ends as an empty answer below.
  options.followRedirects = false;
  options.decodeContent = true;
  // Counted as decoded and as it arrives: a small compressed answer may
  // unpack to gigabytes, and the request ends at the cap.
  options.maxBodyBytes = kMaxUpdateAnswerBytes;
  // A check waiting on a silent service ends with the client rather than
  // being let go at the close.
  if (variant.endsWithWorkers) options.stopRequested = [] { return CUpdateWorkers::Get().Stopping(); };
  std::unique_ptr<net::HttpRequest> request = net::HttpRequest::Open(net::Method::Post, target, options);
  if (!request) {
    Log(variant, L" exception", L"no request for " + UrlForLog(url));
    return {};
  }
  for (std::string_view header : kFixedHeaders) request->AddRequestHeadersIfNew(header);
  request->AddRequestHeadersIfNew(CookieLine(variant));
  const auto fail = [&] {
    const net::Error& error = request->LastError();
    Log(variant, L" exception",
        win32::FormatW(L"errorMsg:%s,m_dwError=%d", Utf8ToWString(error.message).c_str(),
                       static_cast<int>(error.kind)));
    return Answer{};
  };
  if (!request->Send(CStringToUtf8(requestJson))) return fail();
  Log(variant, L"", L"EndRequest ok");
  const int status = request->StatusCode();
  // Statuses 200 to 400 are not logged as errors, but only 200 goes on: 302 returns empty without
  // a log line, and 404 is logged and returns empty.
  if (status < 200 || status > 400) {
    Log(variant, L" response", win32::FormatW(L"服务器返回错误码:%d\n", status));
  }
  if (status != 200) return {};
  // The report's answer is its headers, taken before any body is read.
  if (variant.take == Take::Headers) return {true, Utf8ToWString(request->RawHeaders())};
  Log(variant, L" response", L"200");
  std::string body;
  if (!request->ReadToEnd(body)) {
    // A body past kMaxUpdateAnswerBytes is refused with its own log line; any other read error
    // goes through fail, which logs the error's message and kind.
    if (request->LastError().kind != net::ErrorKind::TooLarge) return fail();
    Log(variant, L" response", L"the answer is larger than the update service's answers can be; refused");
    return {};
  }
  Log(variant, L" response content_length", std::to_wstring(body.size()));
  return {true, Utf8ToWString(body)};
}

}  // namespace

std::wstring HttpPost::HttpPostJson(const std::wstring& url, const std::wstring& requestJson) {
  return Post(kPackage, url, requestJson).text;
}

bool CPostReport::HttpPostJson(const std::wstring& url, const std::wstring& requestJson, std::wstring& headers) {
  Answer answer = Post(kReport, url, requestJson);
  // headers keeps its old content when the post fails.
  if (answer.ok) headers = std::move(answer.text);
  return answer.ok;
}

std::wstring UpdateHttpPostJson(const std::wstring& url, const std::wstring& requestJson) {
  return Post(kClientUpdate, url, requestJson).text;
}
