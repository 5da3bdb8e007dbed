#pragma once
// A frame of a browser's page. The browser side reaches the main frame
// directly; sub-frames exist only in the web process, which names them.
#include <cstdint>

#include "cef/cef_browser.h"
#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

class CefFrame : public CefBaseRefCounted {
 public:
  explicit CefFrame(CefRefPtr<CefBrowser> browser) : browser_(std::move(browser)) {}

  // The main frame's identifier is its browser's identifier.
  int64_t GetIdentifier() const { return browser_->GetIdentifier(); }
  bool IsMain() const { return true; }
  bool IsValid() const { return browser_->View() != nullptr; }
  CefString GetName() const { return CefString(); }
  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  CefString GetURL() const;

  // A URL, a data: URL or a local path ("/..." or "file://...").
  void LoadURL(const CefString& url);
  // Runs the script in the page's main world; `script_url` and `start_line`
  // name it in error reports. Nothing comes back.
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line);

 private:
  CefRefPtr<CefBrowser> browser_;
  IMPLEMENT_REFCOUNTING(CefFrame);
};
