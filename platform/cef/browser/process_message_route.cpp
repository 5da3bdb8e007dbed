#include "cef/browser/process_message_route.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "cef/browser/browser_view.h"
#include "cef/cef_frame_load.h"
#include "cef/cef_key_capture.h"
#include "cef/browser/sync_channel_server.h"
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

gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  CefRefPtr<CefBrowser> browser = BrowserView::FromWebView(view);
  if (!browser || !browser->View()) return FALSE;
  if (g_strcmp0(webkit_user_message_get_name(message), kSyncChannelMessage) == 0) {
    return ServeSyncChannel(browser, browser->View()->Client(), message);
  }
  CefRefPtr<CefProcessMessage> decoded =
      DecodeMessage(webkit_user_message_get_name(message), webkit_user_message_get_parameters(message));
  if (!decoded) return FALSE;
  // The layer's own request, which no client sees.
  if (decoded->GetName().ToString() == kKeyCaptureMessage) {
    browser->View()->SetKeyCapture(decoded->GetArgumentList()->GetBool(0));
    return TRUE;
  }
  if (decoded->GetName().ToString() == kFrameFailedMessage) {
    CefRefPtr<CefListValue> arguments = decoded->GetArgumentList();
    browser->View()->ReportFrameError(arguments->GetInt(0), arguments->GetInt(2), arguments->GetString(3).ToString(),
                                      arguments->GetString(1).ToString());
    return TRUE;
  }
  if (CefRefPtr<CefClient> client = browser->View()->Client()) {
    client->OnProcessMessageReceived(browser, PID_RENDERER, decoded);
  }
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
    webkit_web_view_send_message_to_page(view.WebView(), webkit_user_message_new(name.c_str(), arguments.get()),
                                         nullptr, nullptr, nullptr);
  });
  return true;
}

}  // namespace cef_internal
