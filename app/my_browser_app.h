#pragma once
// The client process from start to end: prepares the process, starts the
// browser layer, shows the main window behind the loading window, runs the
// message loop until the main window is gone, and tears everything down.
#include <string>
#include <vector>

#include "bridge/cef_browser_app.h"
#include "cef/cef_ref_ptr.h"

class CMyBrowserApp {
 public:
  // The whole life of the process; answers its exit code.
  int InitInstance(const std::vector<std::wstring>& args);

 private:
  int RunBrowserProcess();

  // One per process: the browser side's application here, the web
  // processes build their own from the render-process library.
  CefRefPtr<CCefBrowserApp> m_pCefApp;
};
