// The client's render-process extension: WebKit loads it into each web
// process, where it builds the client's application object.
#include "bridge/cef_browser_app.h"

CefRefPtr<CefApp> CefCreateRenderProcessApp() { return CreateClientRenderProcessApp(); }
