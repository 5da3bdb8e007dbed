#pragma once
// The client of the main window's browsers: binds the main browser to the
// window, closes every browser with it, and brings the window up when the
// first page fails before it was shown.
#include <vector>

#include "cef/cef_client.h"

class CBrowserWnd;

class CCefBrowserEventHandler : public CefClient, public CefLifeSpanHandler, public CefLoadHandler,
                                public CefRequestHandler {
 public:
  explicit CCefBrowserEventHandler(CBrowserWnd* owner) : m_pOwner(owner) {}

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  // CefLifeSpanHandler:
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler:
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // CefRequestHandler: certificates that fail the checks are refused.
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error, const CefString& request_url,
                          CefRefPtr<CefSSLInfo> ssl_info, CefRefPtr<CefRequestCallback> callback) override;

  void CloseAllBrowsers(bool forceClose);
  CefRefPtr<CefBrowser> GetMainBrowser() const { return m_browsers.empty() ? nullptr : m_browsers.front(); }

 private:
  CBrowserWnd* m_pOwner;
  std::vector<CefRefPtr<CefBrowser>> m_browsers;  // the main browser first

  IMPLEMENT_REFCOUNTING(CCefBrowserEventHandler);
};
