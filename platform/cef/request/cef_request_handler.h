#pragma once
// Navigation, certificate and resource decisions. OnBeforeBrowse,
// OnCertificateError and OnRenderProcessTerminated are called on TID_UI, the
// resource methods on TID_IO.
#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_frame.h"
#include "cef/request/cef_request.h"
#include "cef/request/cef_request_callback.h"
#include "cef/request/cef_resource_handler.h"
#include "cef/request/cef_ssl_info.h"
#include "cef/cef_types.h"

enum cef_return_value_t {
  RV_CANCEL = 0,          // the request fails
  RV_CONTINUE = 1,        // the request goes on now
  RV_CONTINUE_ASYNC = 2,  // the callback decides later
};

class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  using ReturnValue = cef_return_value_t;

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
  // The browser's web process ended: the view keeps its last picture and
  // shows nothing new until a load (a reload, another page) starts a new
  // process. What was sent to the page that went, and every answer to its
  // calls, is dropped (CefBrowser::GetPageNumber).
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> /*browser*/, cef_termination_status_t /*status*/) {}
  // A request to an intercepted host (cef_intercept.h) is about to go out;
  // the handler may change it. TID_IO. With RV_CONTINUE_ASYNC the callback
  // (any thread) decides: Continue(true) goes on, false cancels.
  virtual ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                           CefRefPtr<CefRequest> /*request*/,
                                           CefRefPtr<CefRequestCallback> /*callback*/) {
    return RV_CONTINUE;
  }
  // A handler that answers the request, or null to fetch it from the
  // server. TID_IO.
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> /*browser*/,
                                                           CefRefPtr<CefFrame> /*frame*/,
                                                           CefRefPtr<CefRequest> /*request*/) {
    return nullptr;
  }
};
