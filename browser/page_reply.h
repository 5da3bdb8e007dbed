#pragma once
// The answer to a page's call: the reply message that the render side hands
// to the callback waiting under `key`.
#include <string_view>

#include "protocol/js_call_result.h"
#include "cef/browser/cef_browser.h"

// It reaches the browser's page `page` (CefBrowser::GetPageNumber; 0:
// whichever page it shows) and no later one. False when there is no browser
// or that page cannot be reached. Any thread.
bool SendQnAppReply(CefRefPtr<CefBrowser> browser, int page, std::string_view key, const JsCallResult& result);
// The answer to a signing call of `function`, which the render side hands
// to the callback waiting under that name. Any thread.
bool SendISignReply(CefRefPtr<CefBrowser> browser, int page, std::string_view function, const JsCallResult& result);
