#include "cef/render/render_process.h"

#include <cstdio>
#include <vector>

#include "cef/cef_frame_load.h"
#include "cef/cef_key_capture.h"
#include "cef/cef_task.h"
#include "cef/render/cef_v8_context.h"
#include "cef/render/cef_local_host.h"
#include "cef/render/extension_registry.h"
#include "cef/process_message_codec.h"
#include "cef/render/channel_hand_over.h"
#include "cef/browser/process_message_route.h"
#include "cef/uri_host.h"

namespace cef_internal {

namespace {

RenderProcess* g_process = nullptr;

struct FrameKey {
  guint64 page;
  guint64 frame;
};

// The document's own security origin, not its address's: a sandboxed
// frame or a data: document has an opaque origin ("null") whatever its
// address, an about:blank or srcdoc frame the origin of the document that
// made it. Read on window-object-cleared, before any script of the document
// ran, so no page script can have changed what it says. Written as
// CefOriginOfUrl writes an origin; "null" for anything that is no
// "scheme://host[:port]".
std::string DocumentOrigin(JSCContext* js) {
  JSCValue* global = jsc_context_get_global_object(js);
  JSCValue* value = jsc_value_object_get_property(global, "origin");
  std::string text;
  if (jsc_value_is_string(value)) {
    gchar* chars = jsc_value_to_string(value);
    text = chars ? chars : "";
    g_free(chars);
  }
  g_object_unref(value);
  g_object_unref(global);
  jsc_context_clear_exception(js);
  const std::string origin = CefOriginOfUrl(text);
  return origin.empty() ? "null" : origin;
}

}  // namespace

bool RenderProcess::Start(WebKitWebExtension* extension, const GVariant* userData, CefRefPtr<CefApp> app) {
  auto* data = const_cast<GVariant*>(userData);
  const gchar* handshake = nullptr;
  GVariantIter* hosts = nullptr;
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE(kRenderStartType))) {
    g_variant_get(data, "(&sas)", &handshake, &hosts);
  }
  if (g_process || g_strcmp0(handshake, kRenderHandshake) != 0) {
    if (hosts) g_variant_iter_free(hosts);
    std::fprintf(stderr, "render-process extension: not started by a matching browser side\n");
    return false;
  }
  std::vector<std::string> local;
  const gchar* host = nullptr;
  while (g_variant_iter_next(hosts, "&s", &host)) local.emplace_back(host);
  g_variant_iter_free(hosts);
  SetRenderLocalHosts(local);
  SetRendererThread();
  CefRefPtr<CefRenderProcessHandler> handler = app ? app->GetRenderProcessHandler() : nullptr;
  g_process = new RenderProcess(extension, handler);
  SetRenderSender(&RenderProcess::Send);
  SetRenderSyncSender(&RenderProcess::SendSync);
  if (handler) handler->OnWebKitInitialized();
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), g_process);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   g_process);
  return true;
}

RenderProcess::RenderProcess(WebKitWebExtension* extension, CefRefPtr<CefRenderProcessHandler> handler)
    : extension_(extension), handler_(std::move(handler)) {}

void RenderProcess::OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, RenderProcess* self) {
  const guint64 id = webkit_web_page_get_id(page);
  Page& known = self->pages_[id];
  known.browser = new CefBrowser(static_cast<int>(id), false);
  g_object_weak_ref(G_OBJECT(page), OnPageGone, new guint64(id));
  // The page's call channel, made before anything of the page runs.
  self->OpenChannel(page, known, id);
}

void RenderProcess::OpenChannel(WebKitWebPage* page, Page& known, guint64 id) {
  const PageChannelEnds ends = HandChannelToView(page, kCallChannelMessage);
  known.channel.reset();
  known.calls.reset();
  if (ends.messages >= 0) {
    known.channel = std::make_unique<CallChannel>(
        ends.messages, g_main_context_default(),
        [this, id](CefRefPtr<CefProcessMessage> message) { Deliver(id, std::move(message)); });
    // Only answers come on it, each while its call waits for it.
    known.calls =
        std::make_unique<CallChannel>(ends.calls, g_main_context_default(), [](CefRefPtr<CefProcessMessage>) {});
  }
}

void RenderProcess::OnPageGone(gpointer data, GObject*) {
  const guint64 id = *static_cast<guint64*>(data);
  delete static_cast<guint64*>(data);
  g_process->editableFocus_.Forget(id);
  auto it = g_process->pages_.find(id);
  if (it == g_process->pages_.end()) return;
  while (!it->second.contexts.empty()) g_process->ReleaseContext(it->second, it->second.contexts.begin()->first);
  g_process->pages_.erase(it);
}

void RenderProcess::OnFrameGone(gpointer data, GObject*) {
  const FrameKey key = *static_cast<FrameKey*>(data);
  delete static_cast<FrameKey*>(data);
  auto it = g_process->pages_.find(key.page);
  if (it == g_process->pages_.end()) return;
  it->second.frames.erase(key.frame);
  g_process->ReleaseContext(it->second, key.frame);
}

void RenderProcess::Deliver(guint64 pageId, CefRefPtr<CefProcessMessage> decoded) {
  auto it = pages_.find(pageId);
  WebKitWebPage* page = webkit_web_extension_get_page(extension_, pageId);
  if (it == pages_.end() || !page) return;
  // Keep the browser alive even if the handler's work closes the page.
  CefRefPtr<CefBrowser> browser = it->second.browser;
  if (decoded->GetName().ToString() == kCapturedKeyMessage) {
    CefRefPtr<CefListValue> args = decoded->GetArgumentList();
    const int kind = args->GetInt(0);
    if (handler_ && (kind == CefCapturedKey::kCharacter || kind == CefCapturedKey::kErase)) {
      handler_->OnCapturedKey(
          browser, CefCapturedKey{static_cast<CefCapturedKey::Kind>(kind), static_cast<char32_t>(args->GetInt(1))});
    }
    return;
  }
  if (decoded->GetName().ToString() == kResourceFailedMessage) {
    FindFailedFrames(page, it->second, *decoded->GetArgumentList());
    return;
  }
  if (decoded->GetName().ToString() == kFailedFrameLoadMessage) {
    LoadFailedFrame(it->second, *decoded->GetArgumentList());
    return;
  }
  if (handler_) handler_->OnProcessMessageReceived(browser, PID_BROWSER, decoded);
}

void RenderProcess::OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                                          RenderProcess* self) {
  if (world != webkit_script_world_get_default()) return;
  const guint64 pageId = webkit_web_page_get_id(page);
  auto it = self->pages_.find(pageId);
  if (it == self->pages_.end()) return;
  self->NewContext(it->second, frame, pageId);
}

void RenderProcess::NewContext(Page& page, WebKitFrame* frame, guint64 pageId) {
  const guint64 frameId = webkit_frame_get_id(frame);
  // The frame's previous document is gone: its context and the values
  // handed out in it (stored callbacks too) go with it.
  if (page.contexts.count(frameId)) {
    ReleaseContext(page, frameId);
  } else {
    g_object_weak_ref(G_OBJECT(frame), OnFrameGone, new FrameKey{pageId, frameId});
    page.frames[frameId] = frame;
  }
  // A new document of the main frame talks on a channel of its own: the
  // browser side takes a channel that comes after the document's commit as
  // that document's, and refuses what still comes on the one before. The
  // earlier document's context is gone by now, and this one's scripts have
  // not run yet. A same-document navigation clears no window and keeps the
  // channel.
  if (webkit_frame_is_main_frame(frame)) {
    if (WebKitWebPage* webPage = webkit_web_extension_get_page(extension_, pageId)) {
      OpenChannel(webPage, page, pageId);
    }
  }
  const char* uri = webkit_frame_get_uri(frame);
  const bool main = webkit_frame_is_main_frame(frame);
  CefRefPtr<CefFrame> cefFrame(new CefFrame(page.browser, static_cast<int64_t>(frameId), main, uri ? uri : ""));
  WebKitScriptWorld* world = webkit_script_world_get_default();
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  // The same global context for the C API, which only this call gives.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef global = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  auto state = std::make_shared<ContextState>(js, global, page.browser, cefFrame);
  const std::string origin = DocumentOrigin(js);
  g_object_unref(js);
  page.contexts[frameId] = state;
  // Whatever the document may use, the browser side learns where its focus is.
  editableFocus_.Watch(pageId, frame);
  if (!handler_) return;
  if (handler_->MayUseExtensions(page.browser, cefFrame, origin)) ExtensionRegistry::InstallInto(state);
  handler_->OnContextCreated(page.browser, cefFrame, new CefV8Context(state));
}

void RenderProcess::FindFailedFrames(WebKitWebPage* page, Page& known, const CefListValue& arguments) {
  const std::string url = arguments.GetStringUtf8(0);
  // Every frame whose document got a context is searched (the main frame
  // among them): a failed frame's parent has a document of its own.
  std::vector<WebKitFrame*> frames;
  for (const auto& [id, frame] : known.frames) frames.push_back(frame);
  for (const int number : failedFrames_.Find(frames, url)) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(kFrameFailedMessage));
    CefRefPtr<CefListValue> out = message->GetArgumentList();
    out->SetInt(0, number);
    out->SetString(1, url);
    out->SetInt(2, arguments.GetInt(1));
    out->SetString(3, arguments.GetString(2));
    SendToBrowserSide(static_cast<int>(webkit_web_page_get_id(page)), message);
  }
}

void RenderProcess::LoadFailedFrame(Page& known, const CefListValue& arguments) {
  failedFrames_.Load(arguments.GetInt(0), arguments.GetStringUtf8(1), [&](guint64 id) -> WebKitFrame* {
    const auto found = known.frames.find(id);
    return found == known.frames.end() ? nullptr : found->second;
  });
}

void RenderProcess::ReleaseContext(Page& page, guint64 frameId) {
  auto it = page.contexts.find(frameId);
  if (it == page.contexts.end()) return;
  std::shared_ptr<ContextState> state = it->second;
  page.contexts.erase(it);
  if (handler_) handler_->OnContextReleased(page.browser, state->Frame(), new CefV8Context(state));
  state->Release();
}

bool RenderProcess::Send(int browserId, const std::string& name, GVariant* arguments) {
  CEF_REQUIRE_RENDERER_THREAD();
  auto it = g_process->pages_.find(static_cast<guint64>(browserId));
  if (it == g_process->pages_.end() || !it->second.channel) return false;
  return it->second.channel->Send(EncodeFrame(FrameKind::kMessage, name, arguments));
}

CefRefPtr<CefProcessMessage> RenderProcess::SendSync(int browserId, const CefProcessMessage& message) {
  CEF_REQUIRE_RENDERER_THREAD();
  auto it = g_process->pages_.find(static_cast<guint64>(browserId));
  if (it == g_process->pages_.end() || !it->second.calls) return nullptr;
  return it->second.calls->Call(message);
}

}  // namespace cef_internal
