#include "browser/error_page_host.h"

#include <optional>
#include <string>

#include "bridge/script_origin_policy.h"
#include "browser/error_page_store.h"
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

// The path of an https address of the host, without query and fragment;
// empty for another scheme.
std::string PagePath(const std::string& url) {
  if (UrlOrigin(url) != kErrorPageOrigin) return {};
  const auto authority = url.find("://");
  const auto slash = url.find('/', authority + 3);
  if (slash == std::string::npos) return {};
  return url.substr(slash, url.find_first_of("?#", slash) - slash);
}

// The policy of a generated page: its own inline script and style and its
// data: pictures, nothing fetched from anywhere.
constexpr char kPagePolicy[] =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'; form-action 'none'; "
    "base-uri 'none'";

}  // namespace

bool ServeErrorPageHostLocally() {
  if (cef_add_local_host(std::string(kErrorPageHost))) return true;
  WriteLog(L"ServeErrorPageHostLocally", L"the error pages' host could not be answered locally");
  return false;
}

CefRefPtr<CefResourceHandler> ErrorPageHostAnswer(const CefRefPtr<CefRequest>& request) {
  if (!request) return nullptr;
  const std::string url = request->GetURL().ToString();
  if (!IsErrorPageHost(url)) return nullptr;
  if (request->GetMethod().ToString() == "GET") {
    if (std::optional<std::string> page = FindErrorPage(PagePath(url))) {
      return new CefStreamResourceHandler(200, "OK", "text/html",
                                          {{"Content-Security-Policy", kPagePolicy}, {"Cache-Control", "no-store"}},
                                          CefStreamReader::CreateForData(page->data(), page->size()));
    }
  }
  // Anything else gets a sandbox without scripts: whatever asked for this
  // address, nothing runs in the answer, and its origin is "null", not the
  // error pages' own.
  return new CefStreamResourceHandler(404, "Not Found", "text/html", {{"Content-Security-Policy", "sandbox"}},
                                      CefStreamReader::CreateForData(kNotFound, sizeof kNotFound - 1));
}
