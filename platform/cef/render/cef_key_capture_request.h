#pragma once
// The web process asks the browser side to capture the keys of `browser`'s
// view for it (or to stop): see cef/cef_key_capture.h. Asynchronous; keys
// typed before the request arrives still reach the page as usual, and the
// browser side ends a capture by itself when the view commits another
// document or its web process goes. TID_RENDERER.
#include "cef/browser/cef_browser.h"

bool CefCaptureKeys(CefRefPtr<CefBrowser> browser, bool capture);
