#pragma once
// Synchronous process messages, for the page calls that must answer before
// the page's script goes on: the web process's main thread waits on the
// page's call channel (cef/call_channel.h) while the browser side's client
// works out the answer on the channel's serving thread.
#include "cef/browser/cef_browser.h"
#include "cef/cef_process_message.h"

// From the web process, TID_RENDERER: sends `message` to the browser side of
// `browser` and blocks until its answer arrives. Null when the browser side
// has no answer, the channel cannot be made, or the browser side went.
CefRefPtr<CefProcessMessage> CefSendSyncProcessMessage(CefRefPtr<CefBrowser> browser,
                                                       CefRefPtr<CefProcessMessage> message);
