// The web process's half of process_message_route.h, in a file of its own:
// the browser side's half reaches the browser views and with them the
// browser layer's start-up, which a web process must not load.
#include <atomic>
#include <memory>

#include "cef/browser/process_message_route.h"
#include "cef/cef_sync_message.h"
#include "cef/cef_task.h"
#include "cef/process_message_codec.h"
#include "cef/call_channel.h"
#include "cef/task_thread.h"

namespace cef_internal {

namespace {

std::atomic<RenderSender> g_renderSender{nullptr};
std::atomic<RenderSyncSender> g_renderSyncSender{nullptr};

}  // namespace

void SetRenderSender(RenderSender sender) { g_renderSender.store(sender); }

bool SendToBrowserSide(int browserId, CefRefPtr<CefProcessMessage> message) {
  RenderSender sender = g_renderSender.load();
  if (!sender) return false;
  const std::string name = message->GetName().ToString();
  std::shared_ptr<GVariant> arguments(g_variant_ref_sink(EncodeArguments(*message->GetArgumentList())),
                                      g_variant_unref);
  if (CefCurrentlyOn(TID_RENDERER)) return sender(browserId, name, arguments.get());
  PostToContext(g_main_context_default(),
                [sender, browserId, name, arguments] { sender(browserId, name, arguments.get()); });
  return true;
}

void SetRenderSyncSender(RenderSyncSender sender) { g_renderSyncSender.store(sender); }

}  // namespace cef_internal

CefRefPtr<CefProcessMessage> CefSendSyncProcessMessage(CefRefPtr<CefBrowser> browser,
                                                       CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_RENDERER_THREAD();
  cef_internal::RenderSyncSender sender = cef_internal::g_renderSyncSender.load();
  if (!sender || !browser || !message || message->GetName().empty()) return nullptr;
  CefRefPtr<CefProcessMessage> answer = sender(browser->GetIdentifier(), *message);
  if (answer && answer->GetName().ToString() == cef_internal::kNoAnswer) return nullptr;
  return answer;
}
