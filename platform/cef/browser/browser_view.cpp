#include "cef/browser/browser_view.h"

#include <unistd.h>

#include <map>
#include <optional>

#include "cef/browser/cef_display_handler.h"
#include "cef/browser/cef_frame.h"
#include "cef/browser/cef_keyboard_handler.h"
#include "cef/browser/cef_life_span_handler.h"
#include "cef/browser/cef_load_handler.h"
#include "cef/request/cef_request_handler.h"
#include "cef/cef_frame_load.h"
#include "cef/cef_key_capture.h"
#include "cef/cef_process_message.h"
#include "cef/cef_task.h"
#include "cef/browser/context_menu_glue.h"
#include "cef/browser/cookie_write_gate.h"
#include "cef/browser/key_capture_glue.h"
#include "cef/browser/key_event_glue.h"
#include "cef/request/net_error.h"
#include "cef/browser/process_message_route.h"
#include "cef/browser/script_dialog.h"
#include "cef/request/request_owner.h"
#include "cef/proxy/upstream_failures.h"
#include "cef/proxy/upstream_fetch.h"
#include "cef/runtime.h"
#include "cef/task_thread.h"
#include "cef/uri_host.h"
#include "win32/window.h"

namespace cef_internal {

namespace {

// The engine's PDF viewer shows pages only: the client prints and saves a
// document through its own windows, so the viewer's toolbar (print, save,
// open, page and zoom controls, in the engine's own language) is hidden.
// Only the viewer's own pages get the sheet.
constexpr char kPdfViewerStyle[] =
    "#toolbarContainer,#secondaryToolbar,#editorModeButtons,#print,#download{display:none!important}"
    "#viewerContainer{top:0!important;inset-block-start:0!important}";
constexpr const char* kPdfViewerPages[] = {"webkit-pdfjs-viewer://*/*", nullptr};

void HidePdfViewerToolbar(WebKitWebView* view) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(kPdfViewerStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, kPdfViewerPages, nullptr);
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view), sheet);
  webkit_user_style_sheet_unref(sheet);
}

// Open browsers, from creation until OnBeforeClose: the layer's reference
// keeps each alive while its window exists.
std::map<WebKitWebView*, CefRefPtr<CefBrowser>>& Registry() {
  static auto* registry = new std::map<WebKitWebView*, CefRefPtr<CefBrowser>>();
  return *registry;
}

CefRefPtr<CefFrame> MainFrame(const CefRefPtr<CefBrowser>& browser) { return new CefFrame(browser); }

int MainResourceStatus(WebKitWebView* view) {
  WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  const int status = response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
  // A data: document has no HTTP answer; it counts as a successful one.
  const char* uri = webkit_web_view_get_uri(view);
  if (status == 0 && uri && g_str_has_prefix(uri, "data:")) return 200;
  return status;
}

}  // namespace

cef_errorcode_t BrowserView::CauseOfFailure(const std::string& uri, const GError* error) const {
  const cef_errorcode_t code = NetErrorFromGError(error);
  Runtime* runtime = Runtime::Get();
  FrontEndProxy* proxy = runtime ? runtime->Proxy() : nullptr;
  // A load that WebKit stopped or replaced keeps its cancellation, whatever
  // its server did.
  if (!proxy || stopRequested_ || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return code;
  }
  // Only what failed at that server since the previous load ended counts.
  const std::optional<UpstreamFailure> failure = proxy->Failures().Take(CertificateScope(uri), loadMark_);
  return failure ? NetErrorOfUpstreamFailure(*failure) : code;
}

std::string BrowserView::FailedUri(const char* reported) const {
  const std::string uri = reported ? reported : "";
  Runtime* runtime = Runtime::Get();
  FrontEndProxy* proxy = runtime ? runtime->Proxy() : nullptr;
  // A connection the proxy closed before answering is now and then reported
  // under the proxy's own address: the load was for the address it started with.
  if (proxy && !loadUri_.empty() && CertificateScope(uri) == "127.0.0.1:" + std::to_string(proxy->Port())) {
    return loadUri_;
  }
  return uri;
}

CefRefPtr<CefBrowser> BrowserView::Create(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                          WebKitWebView* related, bool popup) {
  CEF_REQUIRE_UI_THREAD();
  Runtime* runtime = Runtime::Get();
  if (!runtime) return nullptr;
  GtkWidget* widget = related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                        runtime->ViewSettings(), nullptr))
                              : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", runtime->Context(),
                                                        "settings", runtime->ViewSettings(), nullptr));
  win32::HWND toplevel = nullptr;
  CefRect rect{windowInfo.x, windowInfo.y, windowInfo.width, windowInfo.height};
  win32::HWND parent = windowInfo.parent_window;
  if (!parent) {
    // No parent: a window of its own, as the engine gives an unplaced popup.
    rect = CefRect{0, 0, rect.width > 0 ? rect.width : 800, rect.height > 0 ? rect.height : 600};
    toplevel = MakeTopLevelWindow(windowInfo.window_name.ToString(), rect.width, rect.height);
    parent = toplevel;
  }
  HidePdfViewerToolbar(WEBKIT_WEB_VIEW(widget));
  const win32::HWND window = PlaceChildWindow(parent, widget, rect);
  if (!window) {
    g_object_ref_sink(widget);
    gtk_widget_destroy(widget);
    g_object_unref(widget);
    if (toplevel) win32::DestroyWindow(toplevel);
    return nullptr;
  }

  // The page's identifier: the web process names the browser by it too.
  const int id = static_cast<int>(webkit_web_view_get_page_id(WEBKIT_WEB_VIEW(widget)));
  CefRefPtr<CefBrowser> browser(new CefBrowser(id, popup));
  browser->view_.reset(new BrowserView(browser.get(), client, WEBKIT_WEB_VIEW(widget), window, toplevel));
  Registry()[WEBKIT_WEB_VIEW(widget)] = browser;
  RecordBrowserPage(browser, client, "");
  browser->view_->Connect();
  if (client) {
    if (CefRefPtr<CefLifeSpanHandler> lifeSpan = client->GetLifeSpanHandler()) lifeSpan->OnAfterCreated(browser);
  }
  return browser;
}

void BrowserView::RunOnUi(CefRefPtr<CefBrowser> browser, std::function<void(BrowserView&)> action) {
  cef_internal::RunOnUi([browser, action = std::move(action)] {
    if (BrowserView* view = browser->View()) action(*view);
  });
}

CefRefPtr<CefBrowser> BrowserView::FromWebView(WebKitWebView* view) {
  auto it = Registry().find(view);
  return it == Registry().end() ? nullptr : it->second;
}

BrowserView::BrowserView(CefBrowser* owner, CefRefPtr<CefClient> client, WebKitWebView* view, win32::HWND window,
                         win32::HWND toplevel)
    : owner_(owner), client_(std::move(client)), view_(view), window_(window), toplevel_(toplevel) {}

BrowserView::~BrowserView() { g_clear_object(&savedInputMethod_); }

void BrowserView::SetPageChannel(std::unique_ptr<CallChannel> channel, int callFd) {
  // The web process wrote to the earlier channel before it opened this one,
  // but the two sockets are read in no set order: what waits on the earlier
  // one (a field's focus, the last calls of the document that went) is taken
  // first, in order. A delivery may close the browser, and the view with it.
  if (channel_) {
    CefRefPtr<CefBrowser> self = Self();
    channel_->Drain();
    if (!self->View()) {
      if (callFd >= 0) close(callFd);
      return;
    }
  }
  channel_ = std::move(channel);
  channelCommit_ = commits_;
  // The earlier document's calls end with its channel.
  calls_.reset();
  if (callFd >= 0) calls_ = std::make_unique<PageCallServer>(Self(), client_, callFd, channelCommit_);
  std::vector<std::string> waiting = std::move(waitingFrames_);
  waitingFrames_.clear();
  waitingBytes_ = 0;
  // Only frames for the page shown now waited: those of a page that went
  // were dropped with it.
  for (std::string& frame : waiting) SendToPage(std::move(frame), owner_->GetPageNumber());
}

void BrowserView::SendToPage(std::string frame, int page) {
  // Meant for a page whose web process went since: its answer must not
  // reach the page that replaced it (a callback of the same name there).
  if (page != owner_->GetPageNumber()) return;
  if (channel_ && channel_->Open()) {
    channel_->Send(std::move(frame));
    return;
  }
  if (frame.empty() || waitingBytes_ + frame.size() > kMaxFrameBytes) return;
  waitingBytes_ += frame.size();
  waitingFrames_.push_back(std::move(frame));
}

void BrowserView::Connect() {
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnTlsError), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitle), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(OnUri), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnClose), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessGone), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(RunScriptDialog), nullptr);
  ConnectProcessMessages(view_);
}

void BrowserView::SetKeyCapture(bool capture) {
  CEF_REQUIRE_UI_THREAD();
  keyCapture_ = capture;
}

void BrowserView::SendCapturedKey(const CefCapturedKey& key) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(kCapturedKeyMessage));
  message->GetArgumentList()->SetInt(0, key.kind);
  message->GetArgumentList()->SetInt(1, static_cast<int>(key.character));
  SendToRenderer(Self(), message);
}

void BrowserView::OnWebProcessGone(WebKitWebView*, WebKitWebProcessTerminationReason reason, BrowserView* self) {
  self->WebProcessGone(reason);
}

void BrowserView::WebProcessGone(WebKitWebProcessTerminationReason reason) {
  CEF_REQUIRE_UI_THREAD();
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && reportEndAs_) reason = *reportEndAs_;
  reportEndAs_.reset();
  // The next page is another: what the sending threads still have on the
  // way for this one is dropped as it arrives (SendToPage), and so are the
  // frames that waited for a channel. The old channel is closed now, not
  // when its end is read: a call of the page still being served finds no
  // channel to answer on, and the next page's channel takes nothing of it.
  owner_->page_.fetch_add(1);
  if (channel_) channel_->Close();
  calls_.reset();
  waitingFrames_.clear();
  waitingBytes_ = 0;
  // Nobody is left to take the keys, and no field has the focus.
  keyCapture_ = false;
  editableFocus_ = false;
  if (!client_) return;
  if (CefRefPtr<CefRequestHandler> request = client_->GetRequestHandler()) {
    cef_termination_status_t status = TS_PROCESS_CRASHED;
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) status = TS_PROCESS_OOM;
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) status = TS_PROCESS_WAS_KILLED;
    request->OnRenderProcessTerminated(Self(), status);
  }
}

void BrowserView::TerminateWebProcess(WebKitWebProcessTerminationReason reportAs) {
  CEF_REQUIRE_UI_THREAD();
  reportEndAs_ = reportAs;
  webkit_web_view_terminate_web_process(view_);
}

void BrowserView::LoadUrl(const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  ++loadRequests_;
  cancelRestarts_ = 0;
  std::string uri = url;
  if (!url.empty() && url[0] == '/') {
    gchar* fileUri = g_filename_to_uri(url.c_str(), nullptr, nullptr);
    uri = fileUri ? fileUri : "";
    g_free(fileUri);
  }
  // The certificate of an intercepted host is made and allowed while the
  // load gets under way (the first browser's web process is still starting).
  if (Runtime* runtime = Runtime::Get(); runtime && runtime->Proxy()) runtime->Proxy()->Expect(uri);
  // Cookies set just before (the session of the start-up report) must go
  // with the first request, so the load waits for their writes.
  // The load starts from the loop, as the engine's does: a handler that
  // loads a page while WebKit reports the end of another (an error page, a
  // retry) must see that end first.
  CefRefPtr<CefBrowser> self = Self();
  PostToContext(g_main_context_default(), [self, uri] {
    WhenCookiesWritten([self, uri] {
      if (BrowserView* view = self->View()) webkit_web_view_load_uri(view->view_, uri.c_str());
    });
  });
}

void BrowserView::Reload(bool ignoreCache) {
  CEF_REQUIRE_UI_THREAD();
  ++loadRequests_;
  cancelRestarts_ = 0;
  if (ignoreCache) {
    webkit_web_view_reload_bypass_cache(view_);
  } else {
    webkit_web_view_reload(view_);
  }
}

void BrowserView::StopLoad() {
  CEF_REQUIRE_UI_THREAD();
  stopRequested_ = true;
  webkit_web_view_stop_loading(view_);
}

void BrowserView::Close(bool force) {
  CEF_REQUIRE_UI_THREAD();
  if (force) {
    OnClose(view_, this);
  } else {
    // The page's beforeunload runs; "close" follows when the page agrees.
    webkit_web_view_try_close(view_);
  }
}

void BrowserView::OnClose(WebKitWebView*, BrowserView* self) {
  CefRefPtr<CefBrowser> browser = self->Self();
  CefRefPtr<CefLifeSpanHandler> lifeSpan = self->client_ ? self->client_->GetLifeSpanHandler() : nullptr;
  // DoClose true: the client closes the window itself, which ends the browser.
  if (lifeSpan && lifeSpan->DoClose(browser)) return;
  win32::DestroyWindow(self->toplevel_ ? self->toplevel_ : self->window_);
}

void BrowserView::OnDestroy(GtkWidget*, BrowserView* self) { self->Destroyed(); }

void BrowserView::Destroyed() {
  CefRefPtr<CefBrowser> browser = Self();
  g_signal_handlers_disconnect_by_data(view_, this);
  if (client_) {
    if (CefRefPtr<CefLifeSpanHandler> lifeSpan = client_->GetLifeSpanHandler()) lifeSpan->OnBeforeClose(browser);
  }
  Registry().erase(view_);
  // A window the layer made for this browser alone has nothing left to show.
  if (toplevel_) win32::DestroyWindow(toplevel_);
  ForgetBrowserPage(browser->GetIdentifier());
  // The browser object may outlive its view in the client's hands; from now
  // on it answers as closed. This deletes `this`.
  browser->view_.reset();
}

void BrowserView::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, BrowserView* self) {
  CefRefPtr<CefBrowser> browser = self->Self();
  CefRefPtr<CefLoadHandler> load = self->client_ ? self->client_->GetLoadHandler() : nullptr;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      self->failed_ = false;
      self->loadUri_ = webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
      self->stopRequested_ = false;
      if (!self->loadingReported_) {
        self->loadingReported_ = true;
        if (load) {
          load->OnLoadingStateChange(browser, true, webkit_web_view_can_go_back(view),
                                     webkit_web_view_can_go_forward(view));
        }
      }
      break;
    case WEBKIT_LOAD_COMMITTED:
      // From here the page is the new document, and the channel it had is
      // the earlier document's until the new one's arrives: the web process
      // hands that over after this commit reached the view.
      ++self->commits_;
      {
        std::lock_guard lock(browser->commitLock_);
        browser->commit_ = {self->commits_, webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : ""};
      }
      if (self->RefusedByTheEngine(view)) break;
      self->tlsRetry_ = false;
      self->cancelRestarts_ = 0;
      // The document that asked for the keys has gone.
      self->keyCapture_ = false;
      if (load) load->OnLoadStart(browser, MainFrame(browser));
      break;
    case WEBKIT_LOAD_FINISHED:
      // What fails at a server from now on may be the next load's cause: the
      // network process connects ahead of a navigation, even before WebKit
      // reports its start.
      if (Runtime* runtime = Runtime::Get(); runtime && runtime->Proxy()) {
        self->loadMark_ = runtime->Proxy()->Failures().Mark();
      }
      if (load && !self->failed_) load->OnLoadEnd(browser, MainFrame(browser), MainResourceStatus(view));
      // A load that a handler replaced at once (an error page, a retry)
      // keeps the browser loading: report the stop only when it holds.
      PostToContext(g_main_context_default(), [browser] {
        if (BrowserView* current = browser->View()) current->ReportLoadingStopped();
      });
      break;
    default:
      break;
  }
}

bool BrowserView::RefusedByTheEngine(WebKitWebView* view) {
  // The engine puts an empty document in place of an address it will not
  // load (a port it never connects to, an address it cannot use), with no
  // failure: the load of a web address commits "about:blank".
  const char* committed = webkit_web_view_get_uri(view);
  if (!committed || std::string_view(committed) != "about:blank") return false;
  if (!loadUri_.starts_with("http://") && !loadUri_.starts_with("https://")) return false;
  GUri* parsed = g_uri_parse(loadUri_.c_str(), G_URI_FLAGS_NONE, nullptr);
  const bool port = parsed && g_uri_get_port(parsed) != -1;
  if (parsed) g_uri_unref(parsed);
  ReportLoadError(port ? ERR_UNSAFE_PORT : ERR_INVALID_URL, "refused by the engine", loadUri_);
  return true;
}

void BrowserView::ReportLoadingStopped() {
  if (!loadingReported_ || webkit_web_view_is_loading(view_)) return;
  loadingReported_ = false;
  if (!client_) return;
  if (CefRefPtr<CefLoadHandler> load = client_->GetLoadHandler()) {
    load->OnLoadingStateChange(Self(), false, webkit_web_view_can_go_back(view_),
                               webkit_web_view_can_go_forward(view_));
  }
}

void BrowserView::ReportLoadError(int code, const std::string& text, const std::string& url) {
  failed_ = true;
  if (!client_) return;
  if (CefRefPtr<CefLoadHandler> load = client_->GetLoadHandler()) {
    CefRefPtr<CefBrowser> browser = Self();
    load->OnLoadError(browser, MainFrame(browser), static_cast<cef_errorcode_t>(code), text, url);
  }
}

gboolean BrowserView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, BrowserView* self) {
  const std::string url = self->FailedUri(uri);
  // Behind the proxy a server that could not be reached looks like a failure
  // or a cancellation without cause; the proxy knows the cause.
  int code = self->CauseOfFailure(url, error);
  if (self->tlsRetry_ && code == ERR_ABORTED) return TRUE;
  if (code == ERR_ABORTED && self->RestartCancelledLoad(error, url)) return TRUE;
  // Cancelled underneath again and again: the connection failed.
  if (code == ERR_ABORTED && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !self->stopRequested_) {
    code = ERR_CONNECTION_FAILED;
  }
  const unsigned before = self->loadRequests_;
  self->ReportLoadError(code, error ? error->message : "", url);
  // When the handler put a page of its own in place, WebKit's error page
  // must not replace it; a load that was stopped or replaced shows none.
  return code == ERR_ABORTED || self->loadRequests_ != before;
}

bool BrowserView::RestartCancelledLoad(const GError* error, const std::string& uri) {
  // WebKit cancels a load it stops or replaces with its own error; a
  // cancellation from the network stack is another load's doing: the
  // network process opens a connection ahead of each navigation, and when
  // that connection's certificate is refused, the navigation waiting for the
  // same connection is cancelled with it, instead of meeting the
  // certificate error itself (now and then, as the two race).
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) || stopRequested_ ||
      cancelRestarts_ >= kMaxCancelRestarts || uri != loadUri_) {
    return false;
  }
  ++cancelRestarts_;
  // This load ends here: no load end for it, and no stop before the restart.
  failed_ = true;
  CefRefPtr<CefBrowser> self = Self();
  PostToContext(g_main_context_default(), [self, uri] {
    if (BrowserView* view = self->View()) webkit_web_view_load_uri(view->view_, uri.c_str());
  });
  return true;
}

void BrowserView::OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*,
                                        BrowserView*) {
  // The main document's failure is load-failed's.
  if (resource == webkit_web_view_get_main_resource(view)) return;
  // Ends with the view: a resource may outlive it in WebKit's hands.
  g_signal_connect_object(resource, "failed", G_CALLBACK(OnResourceFailed), view, GConnectFlags(0));
  g_signal_connect_object(resource, "failed-with-tls-errors", G_CALLBACK(OnResourceTlsError), view, GConnectFlags(0));
}

void BrowserView::OnResourceFailed(WebKitWebResource* resource, GError* error, WebKitWebView* view) {
  CefRefPtr<CefBrowser> browser = FromWebView(view);
  BrowserView* self = browser ? browser->View() : nullptr;
  const char* uri = webkit_web_resource_get_uri(resource);
  if (!self || !uri) return;
  const cef_errorcode_t code = self->CauseOfFailure(uri, error);
  // A stopped or replaced load is no error, in a sub-frame neither.
  if (code != ERR_ABORTED) self->ReportResourceFailure(uri, code, error ? error->message : "");
}

void BrowserView::OnResourceTlsError(WebKitWebResource* resource, GTlsCertificate*, GTlsCertificateFlags errors,
                                     WebKitWebView* view) {
  CefRefPtr<CefBrowser> browser = FromWebView(view);
  BrowserView* self = browser ? browser->View() : nullptr;
  const char* uri = webkit_web_resource_get_uri(resource);
  // A sub-frame's certificate is not asked about: only the page's own
  // server may be let through, from its own error page.
  if (self && uri) self->ReportResourceFailure(uri, CertErrorFromFlags(errors), "certificate error");
}

void BrowserView::ReportResourceFailure(const std::string& uri, int code, const std::string& text) {
  // Whether it was a frame's document only the web process can tell: an
  // image's failure finds no frame there and ends.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(kResourceFailedMessage));
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  arguments->SetString(0, uri);
  arguments->SetInt(1, code);
  arguments->SetString(2, text);
  SendToRenderer(Self(), message);
}

void BrowserView::ReportFrameError(int number, int code, const std::string& text, const std::string& url) {
  CEF_REQUIRE_UI_THREAD();
  if (!client_) return;
  if (CefRefPtr<CefLoadHandler> load = client_->GetLoadHandler()) {
    CefRefPtr<CefBrowser> browser = Self();
    load->OnLoadError(browser, new CefFrame(browser, number, false, url), static_cast<cef_errorcode_t>(code), text,
                      url);
  }
}

gboolean BrowserView::OnTlsError(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                 GTlsCertificateFlags errors, BrowserView* self) {
  const std::string url = uri ? uri : "";
  const std::string host = HostOfUri(url);
  // This load ends here, whatever follows; a retry is a new load.
  self->failed_ = true;
  Runtime* runtime = Runtime::Get();
  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (runtime) errors = runtime->VerifyWithAddedCa(certificate, host, errors);
  if (errors == 0) {
    // Issued under a CA the client added: the certificate is good.
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
    self->tlsRetry_ = true;
    self->LoadUrl(url);
    return TRUE;
  }
  const cef_errorcode_t code = CertErrorFromFlags(errors);
  CefRefPtr<CefRequestHandler> request = self->client_ ? self->client_->GetRequestHandler() : nullptr;
  if (!request) {
    self->ReportLoadError(code, "certificate error", url);
    return TRUE;
  }
  CefRefPtr<CefBrowser> browser = self->Self();
  g_object_ref(certificate);
  CefRefPtr<CefRequestCallback> callback(new CefRequestCallback([browser, certificate, host, url](bool allow) {
    BrowserView* current = browser->View();
    if (allow && current) {
      webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(current->view_), certificate,
                                                        host.c_str());
      current->LoadUrl(url);
    }
    g_object_unref(certificate);
  }));
  const unsigned before = self->loadRequests_;
  const bool handled = request->OnCertificateError(browser, code, url, new CefSSLInfo(errors), callback);
  if (!handled) callback->Cancel();
  if (callback->Answered() && self->loadRequests_ == before) {
    // Refused and nothing else loading: the load ends with the certificate error.
    self->ReportLoadError(code, "certificate error", url);
  }
  return TRUE;
}

void BrowserView::OnTitle(WebKitWebView* view, GParamSpec*, BrowserView* self) {
  if (!self->client_) return;
  if (CefRefPtr<CefDisplayHandler> display = self->client_->GetDisplayHandler()) {
    const char* title = webkit_web_view_get_title(view);
    display->OnTitleChange(self->Self(), title ? title : "");
  }
}

void BrowserView::OnUri(WebKitWebView* view, GParamSpec*, BrowserView* self) {
  const char* page = webkit_web_view_get_uri(view);
  RecordBrowserPage(self->Self(), self->client_, page ? page : "");
  if (!self->client_) return;
  if (CefRefPtr<CefDisplayHandler> display = self->client_->GetDisplayHandler()) {
    const char* uri = webkit_web_view_get_uri(view);
    CefRefPtr<CefBrowser> browser = self->Self();
    display->OnAddressChange(browser, MainFrame(browser), uri ? uri : "");
  }
}

GtkWidget* BrowserView::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, BrowserView* self) {
  CefRefPtr<CefBrowser> browser = self->Self();
  CefRefPtr<CefLifeSpanHandler> lifeSpan = self->client_ ? self->client_->GetLifeSpanHandler() : nullptr;
  CefWindowInfo windowInfo;
  CefRefPtr<CefClient> client = self->client_;
  if (lifeSpan) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const char* frameName = webkit_navigation_action_get_frame_name(action);
    // A link with a target opens a tab in a browser; a script opens a popup.
    const auto disposition = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
                                 ? WOD_NEW_FOREGROUND_TAB
                                 : WOD_NEW_POPUP;
    CefBrowserSettings settings;
    bool noJavascriptAccess = false;
    if (lifeSpan->OnBeforePopup(browser, MainFrame(browser), uri ? uri : "", frameName ? frameName : "", disposition,
                                webkit_navigation_action_is_user_gesture(action), CefPopupFeatures(), windowInfo,
                                client, settings, &noJavascriptAccess)) {
      return nullptr;
    }
  }
  CefRefPtr<CefBrowser> popup = Create(windowInfo, client, view, true);
  return popup ? popup->View()->Widget() : nullptr;
}

gboolean BrowserView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     BrowserView* self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !self->client_) return FALSE;
  CefRefPtr<CefRequestHandler> handler = self->client_->GetRequestHandler();
  if (!handler) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* method = webkit_uri_request_get_http_method(request);
  CefRefPtr<CefBrowser> browser = self->Self();
  const bool redirect = webkit_navigation_action_is_redirect(action);
  if (handler->OnBeforeBrowse(browser, MainFrame(browser),
                              new CefRequest(webkit_uri_request_get_uri(request), method ? method : "GET"), redirect)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean BrowserView::OnKey(GtkWidget*, GdkEventKey* event, BrowserView* self) {
  CefRefPtr<CefKeyboardHandler> keyboard = self->client_ ? self->client_->GetKeyboardHandler() : nullptr;
  // Taken before the keyboard handler too: a typed character of a protected
  // field reaches nobody on this side.
  if (self->keyCapture_) {
    const CaptureDecision decision = DecideCapturedKey(event);
    if (decision.action == CaptureAction::kCapture) {
      if (event->type == GDK_KEY_PRESS) self->SendCapturedKey(decision.key);
      return TRUE;
    }
    if (decision.action == CaptureAction::kWithhold) {
      bool shortcut = false;
      if (keyboard) {
        keyboard->OnPreKeyEvent(self->Self(), KeyEventFromGdk(event, self->editableFocus_),
                                reinterpret_cast<GdkEvent*>(event), &shortcut);
      }
      return TRUE;
    }
  }
  if (!keyboard) return FALSE;
  // A key the page left unused, given back by WebKit: the handler has seen it.
  if (self->keyEchoes_.IsEcho(event)) return FALSE;
  bool shortcut = false;
  const CefKeyEvent key = KeyEventFromGdk(event, self->editableFocus_);
  if (keyboard->OnPreKeyEvent(self->Self(), key, reinterpret_cast<GdkEvent*>(event), &shortcut)) return TRUE;
  self->keyEchoes_.Passed(event);
  return FALSE;
}

gboolean BrowserView::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                    BrowserView* self) {
  return RunContextMenuHandler(self->Self(), menu, hit) ? TRUE : FALSE;
}

void BrowserView::ShowDevTools(const CefWindowInfo& windowInfo) {
  CEF_REQUIRE_UI_THREAD();
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (windowInfo.parent_window) {
    // The tools go into the caller's window, whether WebKit would open them
    // in a window of their own or attach them to the inspected view (its
    // default): both requests are answered here.
    for (const char* request : {"open-window", "attach"}) {
      g_signal_handlers_disconnect_matched(inspector, G_SIGNAL_MATCH_ID,
                                           g_signal_lookup(request, WEBKIT_TYPE_WEB_INSPECTOR), 0, nullptr, nullptr,
                                           nullptr);
      g_signal_connect_data(
          inspector, request, G_CALLBACK(+[](WebKitWebInspector* inspector, CefWindowInfo* info) -> gboolean {
            GtkWidget* tools = GTK_WIDGET(webkit_web_inspector_get_web_view(inspector));
            if (!gtk_widget_get_parent(tools)) {
              PlaceChildWindow(info->parent_window, tools, CefRect{info->x, info->y, info->width, info->height});
            }
            return TRUE;
          }),
          new CefWindowInfo(windowInfo), +[](gpointer data, GClosure*) { delete static_cast<CefWindowInfo*>(data); },
          GConnectFlags(0));
    }
  }
  webkit_web_inspector_show(inspector);
}

void BrowserView::CloseDevTools() {
  CEF_REQUIRE_UI_THREAD();
  webkit_web_inspector_close(webkit_web_view_get_inspector(view_));
}

void BrowserView::SetInputMethodEnabled(bool enabled) {
  CEF_REQUIRE_UI_THREAD();
  if (!enabled) {
    if (WebKitInputMethodContext* current = webkit_web_view_get_input_method_context(view_)) {
      if (current != savedInputMethod_) {
        g_clear_object(&savedInputMethod_);
        savedInputMethod_ = WEBKIT_INPUT_METHOD_CONTEXT(g_object_ref(current));
      }
      webkit_web_view_set_input_method_context(view_, nullptr);
    }
  } else if (savedInputMethod_ != nullptr) {
    webkit_web_view_set_input_method_context(view_, savedInputMethod_);
    g_clear_object(&savedInputMethod_);
  }
}

}  // namespace cef_internal
