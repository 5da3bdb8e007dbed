// The render-process extension of page_call_bench: the client's own
// application object, with the bench's anchors (bare_page_functions.h)
// beside it in every page.
#include "bare_page_functions.h"
#include "bridge/cef_browser_app.h"

CefRefPtr<CefApp> CefCreateRenderProcessApp() {
  bare_page::InstallInWebProcess();
  return CreateClientRenderProcessApp();
}
