// The client's render-process extension: WebKit loads it into each web
// process, where it builds the client's application object.
#include <unistd.h>

#include <string>

#include "bridge/cef_browser_app.h"
#include "bridge/render_process_setup.h"
#include "core/client_log.h"
#include "core/logger.h"

CefRefPtr<CefApp> CefCreateRenderProcessApp() {
  // The page objects log into the client's daily file, as the browser
  // process does; the process id tells a reader which process a run of
  // lines came from.
  InitClientLogger();
  WriteLog(L"CefCreateRenderProcessApp", L"web process " + std::to_wstring(getpid()));
  if (!AdoptHostExecutable()) {
    // Without the client's folder there is no shipped Set.ini, so no origin
    // is allowed and no page gets the objects.
    WriteLog(L"CefCreateRenderProcessApp", L"started without the client's executable");
  }
  return new CCefBrowserApp();
}
