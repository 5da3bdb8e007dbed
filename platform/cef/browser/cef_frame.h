#pragma once
// A frame of a browser's page. The browser side reaches the main frame
// directly; sub-frames exist only in the web process, which names them.
#include <cstdint>

#include "cef/browser/cef_browser.h"
#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"

class CefFrame : public CefBaseRefCounted {
 public:
  explicit CefFrame(CefRefPtr<CefBrowser> browser) : browser_(std::move(browser)) {}
  // A frame as the web process sees it: its identifier there (the browser's
  // for the main frame) and the address of its document when it was seen.
  CefFrame(CefRefPtr<CefBrowser> browser, int64_t id, bool main, const CefString& url)
      : browser_(std::move(browser)), inRenderer_(true), id_(id), main_(main), url_(url) {}

  // The main frame's identifier is its browser's identifier.
  int64_t GetIdentifier() const { return inRenderer_ && !main_ ? id_ : browser_->GetIdentifier(); }
  bool IsMain() const { return main_; }
  bool IsValid() const { return inRenderer_ || browser_->View() != nullptr; }
  CefString GetName() const { return CefString(); }
  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  CefString GetURL() const;

  // A URL, a data: URL or a local path ("/..." or "file://..."). Of the
  // sub-frames only one whose failure the layer reported loads it (in place).
  void LoadURL(const CefString& url);
  // Runs the script in the page's main world; `script_url` and `start_line`
  // name it in error reports. Nothing comes back.
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line);

 private:
  CefRefPtr<CefBrowser> browser_;
  const bool inRenderer_ = false;
  const int64_t id_ = 0;
  const bool main_ = true;
  const CefString url_;
  IMPLEMENT_REFCOUNTING(CefFrame);
};
