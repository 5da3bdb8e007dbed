/*
 * CefBrowser's methods split into two kinds. Queries must run on TID_UI and answer empty or false
 * once the view is gone. Navigation calls may come from any thread: RunOnUi runs them on TID_UI,
 * and drops them if the browser has closed by then. Process messages are routed to the browser
 * side or to the renderer.
 */
#include "cef/browser/cef_browser.h"

#include "cef/browser/browser_view.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_frame.h"
#include "cef/browser/process_message_route.h"
#include "cef/cef_task.h"
#include "cef/task_thread.h"

using cef_internal::BrowserView;

CefBrowser::CefBrowser(int id, bool popup) : id_(id), popup_(popup) {}

CefBrowser::~CefBrowser() = default;

CefRefPtr<CefBrowserHost> CefBrowser::GetHost() { return new CefBrowserHost(this); }

CefRefPtr<CefFrame> CefBrowser::GetMainFrame() { return new CefFrame(this); }

CefString CefBrowser::GetCommittedURL() {
  CEF_REQUIRE_UI_THREAD();
  // This is the last main-frame commit's URL, not the address WebKit names as soon as a navigation
  // starts.
  return view_ ? CefString(GetLastCommit().url) : CefString();
}

CefBrowser::Commit CefBrowser::GetLastCommit() const {
  // commit_ is read under commitLock_, and a copy is returned.
  std::lock_guard lock(commitLock_);
  return commit_;
}

bool CefBrowser::PageChannelPredatesCommit() {
  CEF_REQUIRE_UI_THREAD();
  return view_ && view_->PageChannelPredatesCommit();
}

bool CefBrowser::IsLoading() {
  CEF_REQUIRE_UI_THREAD();
  return view_ && webkit_web_view_is_loading(view_->WebView());
}


void CefBrowser::GoBack() {
  // The back action runs later on TID_UI, or not at all if the browser closed meanwhile.
  BrowserView::RunOnUi(this, [](BrowserView& view) { webkit_web_view_go_back(view.WebView()); });
}

void CefBrowser::GoForward() {
  BrowserView::RunOnUi(this, [](BrowserView& view) { webkit_web_view_go_forward(view.WebView()); });
}

void CefBrowser::Reload() {
  BrowserView::RunOnUi(this, [](BrowserView& view) { view.Reload(false); });
}

void CefBrowser::ReloadIgnoreCache() {
  BrowserView::RunOnUi(this, [](BrowserView& view) { view.Reload(true); });
}

void CefBrowser::StopLoad() {
  BrowserView::RunOnUi(this, [](BrowserView& view) { view.StopLoad(); });
}

bool CefBrowser::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
  // A null or unnamed message is refused before any routing.
  if (!message || message->GetName().empty()) return false;
  if (target_process == PID_BROWSER) return cef_internal::SendToBrowserSide(id_, std::move(message));
  // A message for the renderer cannot be sent from the renderer thread itself.
  if (CefCurrentlyOn(TID_RENDERER)) return false;
  return cef_internal::SendToRenderer(this, std::move(message));
}

bool CefBrowser::SendProcessMessageToPage(int page, CefRefPtr<CefProcessMessage> message) {
  if (!message || message->GetName().empty() || CefCurrentlyOn(TID_RENDERER)) return false;
  return cef_internal::SendToRenderer(this, std::move(message), page);
}
