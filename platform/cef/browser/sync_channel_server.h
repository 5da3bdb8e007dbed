#pragma once
// The browser side of the pages' synchronous channels (cef/sync_channel.h):
// one thread per channel reads each call, asks the browser's client
// (CefClient::OnSyncProcessMessageReceived) on that thread and writes the
// answer back. A page's newer channel replaces its older one; a channel ends
// when its web process closes it or goes.
#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_client.h"

typedef struct _WebKitUserMessage WebKitUserMessage;

namespace cef_internal {

// The channel end that `message` carries (a duplicate of its own, for the
// caller to close), or -1 when it carries not exactly one. TID_UI.
int TakeChannelEnd(WebKitUserMessage* message);

// Takes the channel end that `message` carries and serves it for `browser`
// with `client`. False when the message carries no end. TID_UI.
bool ServeSyncChannel(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client, WebKitUserMessage* message);

}  // namespace cef_internal
