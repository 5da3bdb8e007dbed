#include "cef/browser/process_message_route.h"

#include <webkit2/webkit2.h>

#include <unistd.h>

#include <memory>

#include "cef/browser/browser_view.h"
#include "cef/cef_editable_focus.h"
#include "cef/cef_frame_load.h"
#include "cef/cef_key_capture.h"
#include "cef/browser/sync_channel_server.h"
#include "cef/call_channel.h"
#include "cef/cef_task.h"
#include "cef/process_message_codec.h"
#include "cef/sync_channel.h"
#include "cef/task_thread.h"

namespace cef_internal {

namespace {

using Arguments = std::shared_ptr<GVariant>;

Arguments Encode(const CefProcessMessage& message) {
  return Arguments(g_variant_ref_sink(EncodeArguments(*message.GetArgumentList())), g_variant_unref);
}

// A message of the view's page, from either road.
void Deliver(WebKitWebView* view, CefRefPtr<CefProcessMessage> decoded) {
  CefRefPtr<CefBrowser> browser = BrowserView::FromWebView(view);
  if (!browser || !browser->View()) return;
  // The layer's own request, which no client sees.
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
    browser->View()->ReportFrameError(arguments->GetInt(0), arguments->GetInt(2), arguments->GetString(3).ToString(),
                                      arguments->GetString(1).ToString());
    return;
  }
  if (CefRefPtr<CefClient> client = browser->View()->Client()) {
    client->OnProcessMessageReceived(browser, PID_RENDERER, decoded);
  }
}

bool ChannelToken(WebKitUserMessage* message, guint64* token) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(kCallChannelTokenType))) return false;
  *token = g_variant_get_uint64(parameters);
  return true;
}

gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  CefRefPtr<CefBrowser> browser = BrowserView::FromWebView(view);
  if (!browser || !browser->View()) return FALSE;
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, kSyncChannelMessage) == 0) {
    return ServeSyncChannel(browser, browser->View()->Client(), message);
  }
  guint64 token = 0;
  if (g_strcmp0(name, kCallChannelMessage) == 0) {
    const int fd = TakeChannelEnd(message);
    if (fd < 0) return FALSE;
    if (!ChannelToken(message, &token)) {
      close(fd);
      return FALSE;
    }
    return AdoptCallChannel(browser, fd, token);
  }
  if (g_strcmp0(name, kCallChannelOpen) == 0) {
    // Every user message the page sent before this one has been delivered:
    // what it wrote on the channel since comes next.
    CallChannel* channel = browser->View()->PageChannel();
    if (channel && ChannelToken(message, &token) && channel->Token() == token) channel->StartReading();
    return TRUE;
  }
  CefRefPtr<CefProcessMessage> decoded = DecodeMessage(name, webkit_user_message_get_parameters(message));
  if (!decoded) return FALSE;
  Deliver(view, std::move(decoded));
  return TRUE;
}

}  // namespace

void ConnectProcessMessages(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
}

bool SendToRenderer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) {
  if (CefCurrentlyOn(TID_UI) && !browser->View()) return false;
  const std::string name = message->GetName().ToString();
  Arguments arguments = Encode(*message);
  // Encoded here, so the sender may reuse its message at once; sent from
  // TID_UI, which keeps each sending thread's order.
  BrowserView::RunOnUi(browser, [name, arguments](BrowserView& view) {
    CallChannel* channel = view.PageChannel();
    if (channel && channel->Open() && channel->Send(EncodeFrame(name, arguments.get()))) return;
    webkit_web_view_send_message_to_page(view.WebView(), webkit_user_message_new(name.c_str(), arguments.get()),
                                         nullptr, nullptr, nullptr);
  });
  return true;
}

bool AdoptCallChannel(CefRefPtr<CefBrowser> browser, int fd, guint64 token) {
  CEF_REQUIRE_UI_THREAD();
  BrowserView* view = browser ? browser->View() : nullptr;
  if (!view) {
    close(fd);
    return false;
  }
  WebKitWebView* webView = view->WebView();
  // The channel names no browser: its messages are this view's page's.
  view->SetPageChannel(std::make_unique<CallChannel>(
      fd, token, g_main_context_default(),
      [webView](CefRefPtr<CefProcessMessage> message) { Deliver(webView, std::move(message)); }));
  // After this message, and so after every user message sent to the page
  // before it, this side writes on the channel.
  webkit_web_view_send_message_to_page(
      webView, webkit_user_message_new(kCallChannelOpen, g_variant_new_uint64(token)), nullptr, nullptr, nullptr);
  return true;
}

}  // namespace cef_internal
