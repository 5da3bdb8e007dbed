#pragma once
// Navigation and certificate decisions. Called on TID_UI.
#include "cef/cef_browser.h"
#include "cef/cef_frame.h"
#include "cef/cef_request.h"
#include "cef/cef_request_callback.h"
#include "cef/cef_ssl_info.h"
#include "cef/cef_types.h"

class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  // A navigation of the main frame is about to start; true cancels it.
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                              CefRefPtr<CefRequest> /*request*/, bool /*is_redirect*/) {
    return false;
  }
  // The server's certificate failed the checks. Return true and call the
  // callback (now or later) to decide; Continue(true) accepts that
  // certificate for that host and loads the URL again. Returning false
  // cancels the load, which then ends with OnLoadError(cert_error) unless
  // the handler has started another load of the frame.
  virtual bool OnCertificateError(CefRefPtr<CefBrowser> /*browser*/, cef_errorcode_t /*cert_error*/,
                                  const CefString& /*request_url*/, CefRefPtr<CefSSLInfo> /*ssl_info*/,
                                  CefRefPtr<CefRequestCallback> /*callback*/) {
    return false;
  }
};
