#pragma once
// Lets the context menu handler see WebKit's menu as a CefMenuModel and
// rebuilds the menu from what the handler left. TID_UI.
#include <webkit2/webkit2.h>

#include "cef/browser/cef_browser.h"

namespace cef_internal {

// True when no menu is to be shown.
bool RunContextMenuHandler(CefRefPtr<CefBrowser> browser, WebKitContextMenu* menu, WebKitHitTestResult* hit);

}  // namespace cef_internal
