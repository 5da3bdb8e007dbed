#include "cef/browser/process_message_route.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "cef/browser/browser_view.h"
#include "cef/call_channel.h"
#include "cef/cef_editable_focus.h"
#include "cef/cef_frame_load.h"
#include "cef/cef_key_capture.h"
#include "cef/cef_task.h"
#include "cef/process_message_codec.h"
#include "cef/task_thread.h"

namespace cef_internal {

namespace {

// A message of the view's page.
void Deliver(WebKitWebView* view, CefRefPtr<CefProcessMessage> decoded) {
  CefRefPtr<CefBrowser> browser = BrowserView::FromWebView(view);
  if (!browser || !browser->View()) return;
  // The layer's own requests, which no client sees. What the document
  // before the last commit still says of its keys and its focus (it comes
  // on that document's channel until the next one's arrives) is no longer
  // true of the page shown, which starts with neither.
  const std::string name = decoded->GetName().ToString();
  if ((name == kKeyCaptureMessage || name == kEditableFocusMessage) && browser->View()->PageChannelPredatesCommit()) {
    return;
  }
  if (decoded->GetName().ToString() == kKeyCaptureMessage) {
    browser->View()->SetKeyCapture(decoded->GetArgumentList()->GetBool(0));
    return;
  }
  if (decoded->GetName().ToString() == kEditableFocusMessage) {
    browser->View()->SetEditableFocus(decoded->GetArgumentList()->GetBool(0));
    return;
  }
  if (decoded->GetName().ToString() == kFrameFailedMessage) {
    CefRefPtr<CefListValue> arguments = decoded->GetArgumentList();
    browser->View()->ReportFrameError(arguments->GetInt(0), arguments->GetInt(2), arguments->GetStringUtf8(3),
                                      arguments->GetStringUtf8(1));
    return;
  }
  if (CefRefPtr<CefClient> client = browser->View()->Client()) {
    client->OnProcessMessageReceived(browser, PID_RENDERER, decoded);
  }
}

// The page's two channel ends that `message` carries (duplicates of its
// own, for the caller to close): false when it carries not exactly two.
bool TakeChannelEnds(WebKitUserMessage* message, int* fd, int* callFd) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!fds || g_unix_fd_list_get_length(fds) != 2) return false;
  *fd = g_unix_fd_list_get(fds, 0, nullptr);
  *callFd = g_unix_fd_list_get(fds, 1, nullptr);
  if (*fd >= 0 && *callFd >= 0) return true;
  if (*fd >= 0) close(*fd);
  if (*callFd >= 0) close(*callFd);
  return false;
}

gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  // The page's channel ends are the one user message a page sends.
  if (g_strcmp0(webkit_user_message_get_name(message), kCallChannelMessage) != 0) return FALSE;
  CefRefPtr<CefBrowser> browser = BrowserView::FromWebView(view);
  if (!browser || !browser->View()) return FALSE;
  int fd = -1;
  int callFd = -1;
  return TakeChannelEnds(message, &fd, &callFd) && AdoptCallChannel(browser, fd, callFd);
}

}  // namespace

void ConnectProcessMessages(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
}

bool SendToRenderer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message, int page) {
  if (CefCurrentlyOn(TID_UI) && !browser->View()) return false;
  // The page is the one shown as the message leaves: a web process that
  // goes before it is written takes it along.
  if (page == 0) page = browser->GetPageNumber();
  if (page != browser->GetPageNumber()) return false;
  // Encoded here, so the sender may reuse its message at once; written from
  // TID_UI, which keeps each sending thread's order.
  std::string frame = EncodeFrame(FrameKind::kMessage, *message);
  if (frame.empty()) return false;
  BrowserView::RunOnUi(browser, [frame = std::move(frame), page](BrowserView& view) mutable {
    view.SendToPage(std::move(frame), page);
  });
  return true;
}

bool AdoptCallChannel(CefRefPtr<CefBrowser> browser, int fd, int callFd) {
  CEF_REQUIRE_UI_THREAD();
  BrowserView* view = browser ? browser->View() : nullptr;
  if (!view) {
    close(fd);
    if (callFd >= 0) close(callFd);
    return false;
  }
  WebKitWebView* webView = view->WebView();
  // The channel names no browser: what comes on it is this view's page's.
  view->SetPageChannel(std::make_unique<CallChannel>(
                           fd, g_main_context_default(),
                           [webView](CefRefPtr<CefProcessMessage> message) { Deliver(webView, std::move(message)); }),
                       callFd);
  return true;
}

}  // namespace cef_internal
