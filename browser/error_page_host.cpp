#include "browser/error_page_host.h"

#include <string>

#include "bridge/script_origin_policy.h"
#include "cef/request/cef_intercept.h"
#include "cef/request/cef_stream.h"
#include "cef/request/cef_stream_resource_handler.h"
#include "core/logger.h"

namespace {

constexpr char kNotFound[] = "<!DOCTYPE html><title>Not Found</title><p>Not Found</p>";

bool IsErrorPageHost(const std::string& url) {
  // The origin's text is "scheme://host[:port]" with the host in lower case.
  const std::string origin = UrlOrigin(url);
  const auto start = origin.find("://");
  if (start == std::string::npos) return false;
  const std::string_view hostAndPort = std::string_view(origin).substr(start + 3);
  return hostAndPort.substr(0, hostAndPort.find(':')) == kErrorPageHost;
}

}  // namespace

bool ServeErrorPageHostLocally() {
  if (cef_add_local_host(std::string(kErrorPageHost))) return true;
  WriteLog(L"ServeErrorPageHostLocally", L"the error pages' host could not be answered locally");
  return false;
}

CefRefPtr<CefResourceHandler> ErrorPageHostAnswer(const CefRefPtr<CefRequest>& request) {
  if (!request || !IsErrorPageHost(request->GetURL().ToString())) return nullptr;
  // A sandbox without scripts: whatever asked for this address, nothing runs
  // in the answer, and its origin is "null", not the error pages' own.
  return new CefStreamResourceHandler(404, "Not Found", "text/html", {{"Content-Security-Policy", "sandbox"}},
                                      CefStreamReader::CreateForData(kNotFound, sizeof kNotFound - 1));
}
