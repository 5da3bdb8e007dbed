#pragma once
// Loads of a browser's frames. Called on TID_UI.
#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_frame.h"
#include "cef/cef_types.h"

class CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  using ErrorCode = cef_errorcode_t;

  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> /*browser*/, bool /*isLoading*/, bool /*canGoBack*/,
                                    bool /*canGoForward*/) {}
  // The document of a navigation has started to arrive.
  virtual void OnLoadStart(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/) {}
  // The load is complete; `httpStatusCode` is the main document's status
  // (200 for data: URLs).
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/, int /*httpStatusCode*/) {}
  // The load failed; no OnLoadEnd follows for it.
  virtual void OnLoadError(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/, ErrorCode /*errorCode*/,
                           const CefString& /*errorText*/, const CefString& /*failedUrl*/) {}
};
