#pragma once
// The page's right-click menu. Called on TID_UI.
#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_context_menu_params.h"
#include "cef/browser/cef_frame.h"
#include "cef/browser/cef_menu_model.h"
#include "cef/cef_types.h"

class CefContextMenuHandler : public virtual CefBaseRefCounted {
 public:
  // `model` holds the engine's items; the handler may clear and extend it.
  // An empty model shows no menu.
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                   CefRefPtr<CefContextMenuParams> /*params*/, CefRefPtr<CefMenuModel> /*model*/) {}
  // An item the handler added was chosen; true when handled.
  virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                    CefRefPtr<CefContextMenuParams> /*params*/, int /*command_id*/,
                                    cef_event_flags_t /*event_flags*/) {
    return false;
  }
};
