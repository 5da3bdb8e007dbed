#pragma once
// Creation and closing of browsers. Called on TID_UI.
#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_frame.h"
#include "cef/cef_types.h"
#include "cef/browser/cef_window_info.h"

class CefClient;

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  // A page asks for a new window. Return true to refuse it; otherwise the
  // popup is created with `windowInfo` (no parent: a window of its own) and
  // `client`, before the page's call returns.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                             const CefString& /*target_url*/, const CefString& /*target_frame_name*/,
                             cef_window_open_disposition_t /*target_disposition*/, bool /*user_gesture*/,
                             const CefPopupFeatures& /*popupFeatures*/, CefWindowInfo& /*windowInfo*/,
                             CefRefPtr<CefClient>& /*client*/, CefBrowserSettings& /*settings*/,
                             bool* /*no_javascript_access*/) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> /*browser*/) {}
  // The browser's window is about to close; false lets it close.
  virtual bool DoClose(CefRefPtr<CefBrowser> /*browser*/) { return false; }
  // Last call for the browser: its window and page are gone afterwards.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> /*browser*/) {}
};
