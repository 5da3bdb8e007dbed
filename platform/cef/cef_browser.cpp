/*
 * Implements the browser object's navigation queries and commands over its BrowserView's WebKit
 * view. Queries run on TID_UI and answer false once the view is gone. Commands are handed to
 * TID_UI through WithView, which looks the view up again when the task runs.
 */
#include "cef/cef_browser.h"

#include "cef/browser_view.h"
#include "cef/cef_browser_host.h"
#include "cef/cef_frame.h"
#include "cef/cef_task.h"
#include "cef/task_thread.h"

using cef_internal::BrowserView;
using cef_internal::RunOnUi;

CefBrowser::CefBrowser(int id, bool popup) : id_(id), popup_(popup) {}

CefBrowser::~CefBrowser() = default;

// Each call makes a new host object around this browser; callers get no shared instance.
CefRefPtr<CefBrowserHost> CefBrowser::GetHost() { return new CefBrowserHost(this); }

CefRefPtr<CefFrame> CefBrowser::GetMainFrame() { return new CefFrame(this); }

bool CefBrowser::CanGoBack() {
  CEF_REQUIRE_UI_THREAD();
  return view_ && webkit_web_view_can_go_back(view_->WebView());
}

bool CefBrowser::CanGoForward() {
  CEF_REQUIRE_UI_THREAD();
  return view_ && webkit_web_view_can_go_forward(view_->WebView());
}

bool CefBrowser::IsLoading() {
  CEF_REQUIRE_UI_THREAD();
  return view_ && webkit_web_view_is_loading(view_->WebView());
}

namespace {

// Runs `action` on the browser's view on TID_UI, if it is still open then.
void WithView(CefBrowser* browser, std::function<void(BrowserView&)> action) {
  // The reference keeps the browser alive until the task runs, even if every other holder drops it
  // meanwhile.
  CefRefPtr<CefBrowser> self(browser);
  RunOnUi([self, action = std::move(action)] {
    // View() is read when the task runs, not when it was queued, so a view closed in between makes
    // the command do nothing.
    if (BrowserView* view = self->View()) action(*view);
  });
}

}  // namespace

void CefBrowser::GoBack() {
  WithView(this, [](BrowserView& view) { webkit_web_view_go_back(view.WebView()); });
}

void CefBrowser::GoForward() {
  WithView(this, [](BrowserView& view) { webkit_web_view_go_forward(view.WebView()); });
}

void CefBrowser::Reload() {
  WithView(this, [](BrowserView& view) { view.Reload(false); });
}

void CefBrowser::ReloadIgnoreCache() {
  WithView(this, [](BrowserView& view) { view.Reload(true); });
}

void CefBrowser::StopLoad() {
  WithView(this, [](BrowserView& view) { webkit_web_view_stop_loading(view.WebView()); });
}
