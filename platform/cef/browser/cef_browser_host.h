#pragma once
// The browser's window side: creation, closing, zoom, printing, tools.
// Methods may be called on any thread; WebKit work is moved to TID_UI.
#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_client.h"
#include "cef/browser/cef_pdf_print.h"
#include "cef/browser/cef_window_info.h"

// Browsers share the layer's one context; kept for the creation signature.
class CefRequestContext : public virtual CefBaseRefCounted {};

struct CefPoint {
  int x = 0;
  int y = 0;
};

class CefBrowserHost : public CefBaseRefCounted {
 public:
  // Creates the browser into windowInfo's parent and starts loading `url`.
  // On TID_UI the browser exists when this returns; OnAfterCreated follows.
  static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                            const CefBrowserSettings& settings, CefRefPtr<CefRequestContext> request_context);
  // The same, returning the browser. TID_UI.
  static CefRefPtr<CefBrowser> CreateBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                                 const CefString& url, const CefBrowserSettings& settings,
                                                 CefRefPtr<CefRequestContext> request_context);

  explicit CefBrowserHost(CefRefPtr<CefBrowser> browser) : browser_(std::move(browser)) {}

  CefRefPtr<CefBrowser> GetBrowser() const { return browser_; }
  // Null after the browser closed.
  cef_window_handle_t GetWindowHandle() const;

  // Not forced: the page's beforeunload may keep it open; forced: closes
  // at once. Either way DoClose and then OnBeforeClose follow.
  void CloseBrowser(bool force_close);

  void SetFocus(bool focus);
  // Level L shows the page at 1.2^L times its size.
  void SetZoomLevel(double zoomLevel);
  double GetZoomLevel();  // TID_UI

  void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefBrowserSettings& settings,
                    const CefPoint& inspect_element_at);
  void CloseDevTools();
  // The layer's own addition: whether the view's input method (GTK's input
  // method context) takes the keys; without one, keys reach the page as they
  // are typed. Any thread.
  void SetInputMethodEnabled(bool enabled);

  // Writes the page as a PDF to `path`, no dialog; the callback gets the
  // outcome on TID_UI. With header_footer_enabled each page gets the date and
  // title at the top and the URL and "page/pages" at the bottom, in its margins.
  void PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings, CefRefPtr<CefPdfPrintCallback> callback);
  // GTK's print dialog for the page, shown from the main loop after the
  // call returns; the chosen printer (or file) gets the page.
  void Print();
  // Downloads `url` through the download handler, as a link would.
  void StartDownload(const CefString& url);

 private:
  CefRefPtr<CefBrowser> browser_;
  IMPLEMENT_REFCOUNTING(CefBrowserHost);
};
