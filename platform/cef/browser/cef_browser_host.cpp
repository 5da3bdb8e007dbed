/*
 * Each host call moves its WebKit work onto TID_UI. Most go through BrowserView::RunOnUi with the
 * browser, whose task gets the view; PrintToPDF posts its own task and checks View() itself; Print
 * posts to GLib's default main context. Creation on TID_UI reports whether a browser came back,
 * while from another thread it is posted and reports true at once. Zoom levels map to WebKit's
 * zoom factor as powers of kZoomStep, and GetZoomLevel inverts that with a logarithm.
 */
#include "cef/browser/cef_browser_host.h"

#include <cmath>

#include "cef/browser/browser_view.h"
#include "cef/cef_task.h"
#include "cef/browser/pdf_print_job.h"
#include "cef/task_thread.h"

using cef_internal::BrowserView;
using cef_internal::RunOnUi;

namespace {

// Ratio between neighbouring zoom levels: level 2 is 1.44, level -1 is about 0.833.
constexpr double kZoomStep = 1.2;

}  // namespace

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings& settings, CefRefPtr<CefRequestContext> request_context) {
  // Only on TID_UI does the result say whether creation worked; elsewhere true means only that the
  // work was posted, not that a browser will exist.
  if (CefCurrentlyOn(TID_UI)) return CreateBrowserSync(windowInfo, client, url, settings, request_context) != nullptr;
  RunOnUi([windowInfo, client, url, settings, request_context] {
    CreateBrowserSync(windowInfo, client, url, settings, request_context);
  });
  return true;
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                                        const CefString& url, const CefBrowserSettings&,
                                                        CefRefPtr<CefRequestContext>) {
  CEF_REQUIRE_UI_THREAD();
  CefRefPtr<CefBrowser> browser = BrowserView::Create(windowInfo, client, nullptr, false);
  // The load starts only when a view came back and a URL was given; an empty url starts no load.
  if (browser && browser->View() && !url.empty()) browser->View()->LoadUrl(url.ToString());
  return browser;
}

cef_window_handle_t CefBrowserHost::GetWindowHandle() const {
  BrowserView* view = browser_->View();
  // Null once the browser has no view, as after it closed.
  return view ? view->Window() : nullptr;
}

void CefBrowserHost::CloseBrowser(bool force_close) {
  BrowserView::RunOnUi(browser_, [force_close](BrowserView& view) { view.Close(force_close); });
}

void CefBrowserHost::SetFocus(bool focus) {
  BrowserView::RunOnUi(browser_, [focus](BrowserView& view) {
    // Only gaining focus is acted on; SetFocus(false) does nothing.
    if (focus) gtk_widget_grab_focus(view.Widget());
  });
}

void CefBrowserHost::SetZoomLevel(double zoomLevel) {
  BrowserView::RunOnUi(browser_, [zoomLevel](BrowserView& view) {
    // Level to factor: 1.2^zoomLevel, so level 0 gives 1.0 and level 1 gives 1.2.
    webkit_web_view_set_zoom_level(view.WebView(), std::pow(kZoomStep, zoomLevel));
  });
}

double CefBrowserHost::GetZoomLevel() {
  CEF_REQUIRE_UI_THREAD();
  BrowserView* view = browser_->View();
  if (!view) return 0;
  // Inverse of SetZoomLevel, log base 1.2 of the factor: a factor of 1.44 reads back as 2. Without
  // a view the level is 0.
  return std::log(webkit_web_view_get_zoom_level(view->WebView())) / std::log(kZoomStep);
}

void CefBrowserHost::ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient>, const CefBrowserSettings&,
                                  const CefPoint&) {
  BrowserView::RunOnUi(browser_, [windowInfo](BrowserView& view) { view.ShowDevTools(windowInfo); });
}

void CefBrowserHost::CloseDevTools() {
  BrowserView::RunOnUi(browser_, [](BrowserView& view) { view.CloseDevTools(); });
}

void CefBrowserHost::SetInputMethodEnabled(bool enabled) {
  BrowserView::RunOnUi(browser_, [enabled](BrowserView& view) { view.SetInputMethodEnabled(enabled); });
}

void CefBrowserHost::PrintToPDF(const CefString& path, const CefPdfPrintSettings& settings,
                                CefRefPtr<CefPdfPrintCallback> callback) {
  CefRefPtr<CefBrowser> browser = browser_;
  // Unlike the RunOnUi calls above, a closed browser here still reaches the callback, with false.
  RunOnUi([browser, path, settings, callback] {
    BrowserView* view = browser->View();
    if (!view) {
      if (callback) callback->OnPdfPrintFinished(path, false);
      return;
    }
    cef_internal::PdfPrintJob::Start(view->WebView(), path.ToString(), settings, callback);
  });
}

void CefBrowserHost::Print() {
  // The dialog runs modally in a loop of its own; it starts from the main
  // loop so that Print() returns at once, as the engine's does.
  CefRefPtr<CefBrowser> browser = browser_;
  cef_internal::PostToContext(g_main_context_default(), [browser] {
    BrowserView* view = browser->View();
    if (!view) return;
    WebKitPrintOperation* operation = webkit_print_operation_new(view->WebView());
    GtkWidget* toplevel = gtk_widget_get_toplevel(view->Widget());
    // The toplevel is the dialog's parent only when it is a GtkWindow; otherwise the dialog has
    // none.
    webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
    g_object_unref(operation);
  });
}

void CefBrowserHost::StartDownload(const CefString& url) {
  // The URL is copied into a std::string so the posted task owns its own copy.
  BrowserView::RunOnUi(browser_, [url = url.ToString()](BrowserView& view) {
    WebKitDownload* download = webkit_web_view_download_uri(view.WebView(), url.c_str());
    // Only the reference returned to this call is released, and only when WebKit returned one.
    if (download) g_object_unref(download);
  });
}
