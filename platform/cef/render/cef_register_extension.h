#pragma once
// Script extensions: code that runs in the main world of every frame that
// may have them, before the page's own scripts. Each `native function f();`
// inside the code is bound, in its enclosing scope only, to
// handler->Execute("f", ...). Call from OnWebKitInitialized on TID_RENDERER;
// false elsewhere, for an empty or already used name, or a null handler.
#include "cef/render/cef_v8_handler.h"

bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler);
