#pragma once
// What the application does in the web process. Every call comes on
// TID_RENDERER.
#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_frame.h"
#include "cef/cef_key_capture.h"
#include "cef/cef_process_message.h"

class CefV8Context;

class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  // Once per web process, before any page script: register extensions here.
  virtual void OnWebKitInitialized() {}
  // A frame's main world got a new document's context, after the extensions
  // it may have ran in it; released when that document goes.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                CefRefPtr<CefV8Context> /*context*/) {}
  virtual void OnContextReleased(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                 CefRefPtr<CefV8Context> /*context*/) {}
  // A message the browser side sent to this browser with SendProcessMessage.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> /*browser*/, CefProcessId /*source_process*/,
                                        CefRefPtr<CefProcessMessage> /*message*/) {
    return false;
  }

  // A key typed into the browser's view while the page captures its keys
  // (CefCaptureKeys): the page's document never saw it.
  virtual void OnCapturedKey(CefRefPtr<CefBrowser> /*browser*/, const CefCapturedKey& /*key*/) {}

  // Who may call: whether the frame, whose document has the security origin
  // `origin` ("scheme://host[:port]" as CefOriginOfUrl writes it; "null" for
  // an opaque one: a sandboxed frame without allow-same-origin, a data:
  // document), gets the registered extensions. An about:blank or srcdoc
  // document has the origin of the document that made it. A frame that may
  // not sees none of them. The layer's own question; by default no frame
  // gets them.
  virtual bool MayUseExtensions(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                const CefString& /*origin*/) {
    return false;
  }
};
