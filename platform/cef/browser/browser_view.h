#pragma once
// The WebKit side of one browser: its WebKitWebView, the signals that turn
// into handler calls, and the registry of open browsers. TID_UI only.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_client.h"
#include "cef/browser/cef_window_info.h"
#include "cef/browser/key_echo_filter.h"
#include "cef/browser/page_call_server.h"
#include "cef/call_channel.h"
#include "cef/cef_key_capture.h"

namespace cef_internal {

class BrowserView {
 public:
  // Creates the view (sharing `related`'s web process when given), places
  // it, registers the browser and calls OnAfterCreated. Null when the layer
  // does not run or the window info has nothing to place it in.
  static CefRefPtr<CefBrowser> Create(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                      WebKitWebView* related, bool popup);
  static CefRefPtr<CefBrowser> FromWebView(WebKitWebView* view);
  // Runs `action` on TID_UI (now when already there) if the browser is
  // still open then; how the any-thread methods reach WebKit.
  static void RunOnUi(CefRefPtr<CefBrowser> browser, std::function<void(BrowserView&)> action);

  ~BrowserView();
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  WebKitWebView* WebView() const { return view_; }
  GtkWidget* Widget() const { return GTK_WIDGET(view_); }
  // The view's child window.
  win32::HWND Window() const { return window_; }
  CefRefPtr<CefClient> Client() const { return client_; }

  void LoadUrl(const std::string& url);
  void Reload(bool ignoreCache);
  void StopLoad();
  void Close(bool force);
  void ShowDevTools(const CefWindowInfo& windowInfo);
  void CloseDevTools();
  // Off: the view has no input method context (the one it had is kept for
  // the way back).
  void SetInputMethodEnabled(bool enabled);

  // Whether the page's focused element takes text, as the web process
  // reports it; handed to the keyboard handler.
  void SetEditableFocus(bool editable) { editableFocus_ = editable; }
  bool EditableFocus() const { return editableFocus_; }

  // Whether the page captures the view's keys (cef/cef_key_capture.h), as
  // its web process asks; ended by the view itself when the page's
  // document or web process goes.
  void SetKeyCapture(bool capture);
  bool KeyCapture() const { return keyCapture_; }

  // The page's call channel (cef/call_channel.h), once its web process
  // handed one over; a newer one (a new web process) replaces it and first
  // takes the frames that waited for it. Its synchronous calls come on
  // `callFd` (-1: none), served off this thread (cef/browser/page_call_server.h).
  CallChannel* PageChannel() const { return channel_.get(); }
  void SetPageChannel(std::unique_ptr<CallChannel> channel, int callFd);
  // Whether the page channel came before the main frame's last commit: the
  // web process opens one for each new document and hands it over after
  // the commit reached the view, so what comes on an older one is a
  // document's that has gone (or, across a process swap, one of the
  // process being left).
  bool PageChannelPredatesCommit() const { return channel_ && channelCommit_ != commits_; }
  // Writes a frame on the page's channel if the browser still shows page
  // `page` (CefBrowser::GetPageNumber), else drops it; while the view has
  // no channel open (its web process has not handed one over yet), the frame
  // waits for the next one, up to kMaxFrameBytes of frames.
  void SendToPage(std::string frame, int page);

  // Ends the view's web process as the client may (WebKit reports it as
  // ended by the client), reported to the client as `reportAs`: how tests
  // take the road of a reason they cannot cheaply provoke.
  void TerminateWebProcess(WebKitWebProcessTerminationReason reportAs);

  // A sub-frame's document failed, as its web process found it
  // (cef/cef_frame_load.h): `number` names the frame in its web process.
  void ReportFrameError(int number, int code, const std::string& text, const std::string& url);

 private:
  BrowserView(CefBrowser* owner, CefRefPtr<CefClient> client, WebKitWebView* view, win32::HWND window,
              win32::HWND toplevel);
  CefRefPtr<CefBrowser> Self() const { return CefRefPtr<CefBrowser>(owner_); }
  void Connect();
  void Destroyed();

  // Signal handlers.
  static void OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*,
                                    BrowserView* self);
  static void OnResourceFailed(WebKitWebResource* resource, GError* error, WebKitWebView* view);
  static void OnResourceTlsError(WebKitWebResource* resource, GTlsCertificate*, GTlsCertificateFlags errors,
                                 WebKitWebView* view);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, BrowserView* self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                               BrowserView* self);
  static gboolean OnTlsError(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags errors,
                             BrowserView* self);
  static void OnTitle(WebKitWebView* view, GParamSpec*, BrowserView* self);
  static void OnUri(WebKitWebView* view, GParamSpec*, BrowserView* self);
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, BrowserView* self);
  static void OnClose(WebKitWebView* view, BrowserView* self);
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 BrowserView* self);
  static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, BrowserView* self);
  static gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                                BrowserView* self);
  static void OnDestroy(GtkWidget* widget, BrowserView* self);
  static void OnWebProcessGone(WebKitWebView* view, WebKitWebProcessTerminationReason reason, BrowserView* self);
  // The page went with its web process: what was meant for it goes nowhere
  // else, and the client hears why.
  void WebProcessGone(WebKitWebProcessTerminationReason reason);

  void SendCapturedKey(const CefCapturedKey& key);

  // The code a failed load of `uri` is reported with: WebKit's, or the cause
  // the proxy recorded for its server since the previous load ended.
  cef_errorcode_t CauseOfFailure(const std::string& uri, const GError* error) const;
  // The address of the main-frame load that failed, as WebKit reported it.
  std::string FailedUri(const char* reported) const;
  // A main-frame load that the network stack cancelled underneath (WebKit's
  // own stops and replacements report WebKit's cancellation instead) is
  // started again, a few times; true when it was.
  bool RestartCancelledLoad(const GError* error, const std::string& uri);
  // Asks the page's web process whether `uri` was a sub-frame's document.
  void ReportResourceFailure(const std::string& uri, int code, const std::string& text);
  void ReportLoadingStopped();
  // True (and the load error reported) when the engine committed an empty
  // document in place of the web address the load started with.
  bool RefusedByTheEngine(WebKitWebView* view);
  void ReportLoadError(int code, const std::string& text, const std::string& url);

  CefBrowser* owner_;  // owns this object
  CefRefPtr<CefClient> client_;
  WebKitWebView* view_;
  win32::HWND window_;    // the view's child window
  win32::HWND toplevel_;  // the window the layer made for a popup without parent, or null
  bool loadingReported_ = false;
  bool failed_ = false;
  // The layer itself restarted a load whose certificate an added CA vouches
  // for: the cancellation of the attempt it replaced is not the page's error.
  bool tlsRetry_ = false;
  // Restarts of the current navigation after a cancellation nobody asked for.
  static constexpr unsigned kMaxCancelRestarts = 3;
  unsigned cancelRestarts_ = 0;
  bool stopRequested_ = false;  // the client stopped the current load
  bool editableFocus_ = false;
  bool keyCapture_ = false;
  WebKitInputMethodContext* savedInputMethod_ = nullptr;
  KeyEchoFilter keyEchoes_;
  unsigned loadRequests_ = 0;  // navigations asked for through the layer
  uint64_t loadMark_ = 0;      // the proxy's failure records since the previous load ended
  std::string loadUri_;        // the address the current load started with
  std::unique_ptr<CallChannel> channel_;
  std::unique_ptr<PageCallServer> calls_;  // channel_'s synchronous calls
  // Main-frame commits so far; with the address of the last, the owner's
  // record (CefBrowser::GetLastCommit). WebKit names a navigation's address
  // as the view's as soon as it starts, while the document shown is still
  // the earlier one.
  std::uint64_t commits_ = 0;
  std::uint64_t channelCommit_ = 0;  // commits_ when channel_ came
  std::vector<std::string> waitingFrames_;
  std::size_t waitingBytes_ = 0;
  // The reason TerminateWebProcess asked to report, until that end came.
  std::optional<WebKitWebProcessTerminationReason> reportEndAs_;
};

}  // namespace cef_internal
