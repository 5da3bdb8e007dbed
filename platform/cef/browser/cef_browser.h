#pragma once
// A browser: one WebKitWebView showing one page. Methods may be called on
// any thread unless marked; work that touches WebKit runs on TID_UI.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

class CefBrowserHost;
class CefFrame;
class CefProcessMessage;
namespace cef_internal {
class BrowserView;
class RenderProcess;
}

class CefBrowser : public CefBaseRefCounted {
 public:
  CefRefPtr<CefBrowserHost> GetHost();
  // Unique in the browser side, never reused; the web process knows the
  // browser by the same number.
  int GetIdentifier() const { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) const { return that && that->id_ == id_; }
  bool IsPopup() const { return popup_; }

  // Navigation state and history. TID_UI for the queries.
  bool IsLoading();
  void GoBack();
  void GoForward();
  void Reload();
  void ReloadIgnoreCache();
  void StopLoad();

  CefRefPtr<CefFrame> GetMainFrame();
  // The address of the main frame's document as last committed (empty
  // before the first): GetMainFrame()->GetURL() names a navigation's
  // address as soon as it starts, while the earlier document still runs.
  // TID_UI.
  CefString GetCommittedURL();
  // The main frame's last commit as any thread may read it: how many the
  // browser's view saw so far and the address of the document committed.
  // What a page channel's serving thread judges the page's calls by.
  struct Commit {
    std::uint64_t number = 0;
    std::string url;
  };
  Commit GetLastCommit() const;
  // Whether what the page sends now comes on a channel of a document before
  // the committed one: true from a commit until the new document's channel
  // arrives. TID_UI.
  bool PageChannelPredatesCommit();

  // Sends to the browser's page in the web process (PID_RENDERER, from the
  // browser side, any thread) or to the browser side (PID_BROWSER, from the
  // web process). Asynchronous; messages from one thread arrive in order.
  // False when the message cannot go there (wrong side, browser closed).
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message);

  // The layer's own: names the page the browser shows among those it showed;
  // it moves on each time the browser's web process goes. A page's calls
  // carry it so that their answers (SendProcessMessageToPage) reach that page
  // and never the one that replaced it. Any thread.
  int GetPageNumber() const { return page_.load(); }
  // As SendProcessMessage(PID_RENDERER, ...), but only while the browser
  // shows page `page` (0: whichever page it shows when the message is
  // written); a message for a page that went is dropped, and false returned
  // when that is known at once. Any thread but TID_RENDERER.
  bool SendProcessMessageToPage(int page, CefRefPtr<CefProcessMessage> message);

  // The layer's own view of the browser (null after it closed). TID_UI.
  cef_internal::BrowserView* View() const { return view_.get(); }

 private:
  friend class cef_internal::BrowserView;
  friend class cef_internal::RenderProcess;
  CefBrowser(int id, bool popup);
  ~CefBrowser() override;

  const int id_;
  const bool popup_;
  std::atomic<int> page_{1};  // moved on by the view, on TID_UI
  mutable std::mutex commitLock_;
  Commit commit_;  // written by the view, on TID_UI
  std::unique_ptr<cef_internal::BrowserView> view_;
  IMPLEMENT_REFCOUNTING(CefBrowser);
};
