// FrontEndProxy's requests to intercepted hosts: handed to the client's
// request handler and resource manager, and their answers written back (the
// offline package's pages, say); the user's decision on a server
// certificate that failed.
#include "cef/proxy/front_end_proxy.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "cef/proxy/proxy_internal.h"
#include "cef/request/cef_request_handler.h"
#include "cef/request/net_error.h"
#include "cef/request/resource_job.h"
#include "cef/task_thread.h"

namespace cef_internal {

using namespace proxy_detail;

namespace {

// The document of a main frame: WebKit marks what a request is for on
// https ("document" for a browser's main frame, "iframe" for a frame's); a
// plain-http navigation carries no such mark but asks to be upgraded.
bool IsMainFrameDocument(const HttpRequestHead& head) {
  if (const std::optional<std::string> destination = FindHeader(head.headers, "Sec-Fetch-Dest")) {
    return g_ascii_strcasecmp(destination->c_str(), "document") == 0;
  }
  return FindHeader(head.headers, "Upgrade-Insecure-Requests").has_value();
}

HeaderList ResponseHeaders(const CefRefPtr<CefResponse>& response) {
  CefResponse::HeaderMap map;
  response->GetHeaderMap(map);
  HeaderList headers;
  for (const auto& [name, value] : map) headers.emplace_back(name.ToString(), value.ToString());
  if (!FindHeader(headers, "Content-Type")) {
    std::string type = response->GetMimeType().ToString();
    if (type.empty()) type = "text/html";
    const std::string charset = response->GetCharset().ToString();
    if (!charset.empty()) type += "; charset=" + charset;
    headers.emplace_back("Content-Type", type);
  }
  return headers;
}

}  // namespace

bool FrontEndProxy::Exchange(ProxyStream& stream, const HttpRequestHead& head, const std::string& url,
                             bool intercepted) {
  // The head's deadline is for the head: a large upload may take longer, as
  // long as it keeps coming (the read time-out).
  stream.SetReadDeadline(Clock::time_point::max());
  std::string body;
  if (!ReadRequestBody(stream, head, body)) return false;
  const bool keepAlive = head.KeepAlive() && !stopping_;
  const bool headRequest = head.method == "HEAD";
  HeaderList headers;
  for (const auto& header : head.headers) {
    if (!IsHopByHop(header.first)) headers.push_back(header);
  }
  if (!intercepted) {
    return Fetch(stream, RequestOwner{}, UpstreamRequest{head.method, url, headers, body}, headRequest, keepAlive);
  }

  CefRefPtr<CefRequest> request(new CefRequest(url, head.method));
  CefRequest::HeaderMap map;
  for (const auto& [name, value] : headers) map.emplace(name, value);
  request->SetHeaderMap(map);
  if (!body.empty()) {
    CefRefPtr<CefPostDataElement> element = CefPostDataElement::Create();
    element->SetToBytes(body.size(), body.data());
    CefRefPtr<CefPostData> postData = CefPostData::Create();
    postData->AddElement(element);
    request->SetPostData(postData);
  }
  const RequestOwner owner = OwnerOfRequest(url);
  auto job = std::make_shared<ResourceJob>(owner, request, stopping_);
  switch (job->Begin()) {
    case ResourceJob::Route::Cancel:
      return false;
    case ResourceJob::Route::Handler:
      return Answer(stream, *job, head, keepAlive);
    case ResourceJob::Route::Network:
      break;
  }
  // Only the document of a browser's main frame has its certificate failure
  // shown, as a page in place of the frame's; a sub-resource's (a
  // background fetch, a picture, a frame) fails that request alone.
  const RequestOwner asks = IsMainFrameDocument(head) ? owner : RequestOwner{};
  // The handler may have changed the request on its way.
  UpstreamRequest upstream{request->GetMethod().ToString(), request->GetURL().ToString(), {}, {}};
  request->GetHeaderMap(map);
  for (const auto& [name, value] : map) upstream.headers.emplace_back(name.ToString(), value.ToString());
  if (CefRefPtr<CefPostData> postData = request->GetPostData()) upstream.body = postData->ToBytes();
  return Fetch(stream, asks, std::move(upstream), headRequest, keepAlive);
}

bool FrontEndProxy::Answer(ProxyStream& stream, ResourceJob& job, const HttpRequestHead& head, bool keepAlive) {
  CefRefPtr<CefResponse> response = job.Response();
  if (response->GetError() != ERR_NONE) {
    job.Abandon();
    return false;
  }
  ResponseWriter writer(stream, head.method == "HEAD");
  HeaderList headers = ResponseHeaders(response);
  int status = response->GetStatus() > 0 ? response->GetStatus() : 200;
  std::string reason = response->GetStatusText().ToString();
  // The handler's words go into the browser's head as they are: a line break
  // in a header, the reason or the redirect target would add lines of its
  // own (another Set-Cookie, a second answer). Such an answer is refused.
  if (!IsSafeHeaderList(headers) || !IsOneLine(reason) || !IsOneLine(job.RedirectUrl()) || status > 999 ||
      status < 100) {
    job.Abandon();
    stream.WriteAll(kServerError);
    return false;
  }
  if (!job.RedirectUrl().empty()) {
    if (status < 300 || status > 399) status = 302;
    reason = "Found";
    RemoveHeader(headers, "Location");
    headers.emplace_back("Location", job.RedirectUrl());
    job.Abandon();
    return writer.Head(status, reason, headers, 0, keepAlive) && writer.Finish() && keepAlive;
  }

  const std::optional<std::string> range = FindHeader(head.headers, "Range");
  if (range && status == 200) {
    // A handler that knows nothing of ranges: cut the range out of its whole body.
    std::string whole;
    std::string chunk;
    while (job.Read(chunk)) whole += chunk;
    size_t first = 0;
    size_t last = 0;
    switch (FitRange(*range, whole.size(), first, last)) {
      case RangeFit::Part:
        headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                  std::to_string(whole.size()));
        writer.Head(206, "Partial Content", headers, static_cast<int64_t>(last - first + 1), keepAlive);
        writer.Body(std::string_view(whole).substr(first, last - first + 1));
        break;
      case RangeFit::Unsatisfiable:
        headers.emplace_back("Content-Range", "bytes */" + std::to_string(whole.size()));
        writer.Head(416, "Range Not Satisfiable", headers, 0, keepAlive);
        break;
      case RangeFit::Whole:
        writer.Head(status, reason, headers, static_cast<int64_t>(whole.size()), keepAlive);
        writer.Body(whole);
        break;
    }
    return writer.Finish() && keepAlive;
  }

  const int64_t length = job.Length();
  writer.Head(status, reason, headers, length, keepAlive);
  int64_t sent = 0;
  std::string chunk;
  bool more = true;
  while (more) {
    more = job.Read(chunk);
    if (length >= 0 && sent + static_cast<int64_t>(chunk.size()) > length) {
      chunk.resize(static_cast<size_t>(length - sent));
    }
    sent += static_cast<int64_t>(chunk.size());
    if (!writer.Body(chunk)) {
      job.Abandon();
      return false;
    }
    if (length >= 0 && sent == length) break;
  }
  if (more) job.Abandon();
  // A body shorter than announced cannot be framed: the connection ends.
  return writer.Finish() && keepAlive && (length < 0 || sent == length);
}

bool FrontEndProxy::AskCertificate(const RequestOwner& owner, const std::string& url, unsigned flags) {
  struct Decision {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    bool allow = false;
  };
  auto decision = std::make_shared<Decision>();
  auto settle = [decision](bool allow) {
    std::lock_guard lock(decision->mutex);
    decision->answered = true;
    decision->allow = allow;
    decision->done.notify_all();
  };
  RunOnUi([owner, url, flags, settle] {
    CefRefPtr<CefRequestHandler> handler = owner.client ? owner.client->GetRequestHandler() : nullptr;
    CefRefPtr<CefRequestCallback> callback(new CefRequestCallback(settle));
    if (!handler || !owner.browser ||
        !handler->OnCertificateError(owner.browser, CertErrorFromFlags(static_cast<GTlsCertificateFlags>(flags)), url,
                                     new CefSSLInfo(flags), callback)) {
      callback->Cancel();
    }
  });
  std::unique_lock lock(decision->mutex);
  while (!decision->answered) {
    if (stopping_) return false;
    decision->done.wait_for(lock, std::chrono::milliseconds(100));
  }
  return decision->allow;
}


}  // namespace cef_internal
