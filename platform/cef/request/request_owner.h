#pragma once
// Which browser a request through the proxy belongs to. WebKit does not
// say, so the browser side records each open browser's page address and a
// request is given to the browser showing that very address, else to the
// latest browser on the same host, else to the latest browser. In the
// client every browser has the same client, so the handlers asked are
// right in any case; only the browser argument is a best guess for
// sub-resources. Any thread.
#include <string>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_client.h"

namespace cef_internal {

struct RequestOwner {
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefClient> client;
};

void RecordBrowserPage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client, const std::string& uri);
void ForgetBrowserPage(int browserId);
RequestOwner OwnerOfRequest(const std::string& url);

}  // namespace cef_internal
