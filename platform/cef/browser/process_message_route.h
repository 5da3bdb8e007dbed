#pragma once
// The road of process messages between a browser and its page, the page's
// call channel (cef/call_channel.h): on the browser side to and from
// CefClient; in the web process the render-process extension installs its
// own sender.
#include <glib.h>

#include <string>

#include "cef/browser/cef_browser.h"
#include "cef/cef_process_message.h"

typedef struct _WebKitWebView WebKitWebView;

namespace cef_internal {

// What the browser side gives the extension when a web process starts, of
// type kRenderStartType: the handshake, without which an extension library
// of another build refuses to run, and the local hosts (cef_add_local_host)
// that the browser side answers itself at that moment.
constexpr char kRenderHandshake[] = "cef-render/3";
constexpr char kRenderStartType[] = "(sas)";

// Browser side: reads the page's channel ends, which the view's page hands
// over in a user message, and gives its messages to the view's client's
// OnProcessMessageReceived on TID_UI (its calls to OnSyncProcessMessageArrived
// and OnSyncProcessMessageReceived on the channel's serving thread,
// cef/browser/page_call_server.h).
void ConnectProcessMessages(WebKitWebView* view);
// Written on the page's call channel (or kept for the channel the page
// hands over next), while the browser shows page `page` (0: the page it
// shows now, CefBrowser::GetPageNumber); callable on any thread, each
// thread's order kept. False when the browser or that page went.
bool SendToRenderer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message, int page = 0);
// Browser side: takes `fd` and `callFd`, the channel ends that the browser's
// page handed over (messages; synchronous calls, or -1 for a page that makes
// none), as that page's channel (replacing an older one): what comes on
// them is the browser's page's, whatever it says. False (and the ends
// closed) when the browser has no view. TID_UI.
bool AdoptCallChannel(CefRefPtr<CefBrowser> browser, int fd, int callFd);

// Web process: how a message of browser `browserId` goes to the browser side.
using RenderSender = bool (*)(int browserId, const std::string& name, GVariant* arguments);
void SetRenderSender(RenderSender sender);
bool SendToBrowserSide(int browserId, CefRefPtr<CefProcessMessage> message);
// Web process: how a synchronous message of browser `browserId` goes to the
// browser side and what came back (cef/cef_sync_message.h).
using RenderSyncSender = CefRefPtr<CefProcessMessage> (*)(int browserId, const CefProcessMessage& message);
void SetRenderSyncSender(RenderSyncSender sender);

}  // namespace cef_internal
