#pragma once
// The web process side of the layer, started by the render-process
// extension library: builds the application's CefApp, registers extensions
// through OnWebKitInitialized, makes a context per frame document (with the
// extensions when the application lets the frame's origin have them) and
// routes process messages between pages and the browser side. TID_RENDERER.
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <memory>
#include <string>

#include "cef/call_channel.h"
#include "cef/cef_app.h"
#include "cef/render/editable_focus.h"
#include "cef/render/failed_frames.h"
#include "cef/render/v8_context_state.h"

namespace cef_internal {

class RenderProcess {
 public:
  // Once per web process, from the extension's entry point. False (and
  // nothing installed) when the browser side is of another build.
  static bool Start(WebKitWebExtension* extension, const GVariant* userData, CefRefPtr<CefApp> app);

 private:
  struct Page {
    CefRefPtr<CefBrowser> browser;
    std::map<guint64, std::shared_ptr<ContextState>> contexts;  // by frame id
    std::map<guint64, WebKitFrame*> frames;  // each frame a document of which got a context, while it lives
    // The page's call channel (cef/call_channel.h), its road to the browser
    // side: a new one for each document of its main frame. Its messages go
    // on `channel`, read on each side's main thread; its synchronous calls
    // on `calls`, read and answered on the browser side by the thread that
    // works them out, so that a call wakes no other thread there.
    std::unique_ptr<CallChannel> channel;
    std::unique_ptr<CallChannel> calls;
  };

  RenderProcess(WebKitWebExtension* extension, CefRefPtr<CefRenderProcessHandler> handler);

  static void OnPageCreated(WebKitWebExtension* extension, WebKitWebPage* page, RenderProcess* self);
  static void OnPageGone(gpointer data, GObject* page);
  static void OnFrameGone(gpointer data, GObject* frame);
  static void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                    RenderProcess* self);
  static bool Send(int browserId, const std::string& name, GVariant* arguments);
  static CefRefPtr<CefProcessMessage> SendSync(int browserId, const CefProcessMessage& message);

  // Hands the page's view a new channel end and talks on its other end from
  // now on; the channel before it closes.
  void OpenChannel(WebKitWebPage* page, Page& known, guint64 id);
  // A message of the browser side for the page.
  void Deliver(guint64 pageId, CefRefPtr<CefProcessMessage> message);
  void NewContext(Page& page, WebKitFrame* frame, guint64 pageId);
  // The layer's messages about failed sub-frames (cef/cef_frame_load.h).
  void FindFailedFrames(WebKitWebPage* page, Page& known, const CefListValue& arguments);
  void LoadFailedFrame(Page& known, const CefListValue& arguments);
  void ReleaseContext(Page& page, guint64 frameId);

  WebKitWebExtension* extension_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  std::map<guint64, Page> pages_;  // by page id
  FailedFrames failedFrames_;
  EditableFocus editableFocus_;
};

}  // namespace cef_internal
