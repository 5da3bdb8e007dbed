#include "cef/render/editable_focus.h"

#include <jsc/jsc.h>

#include <string>

#include "cef/browser/process_message_route.h"
#include "cef/cef_editable_focus.h"
#include "cef/cef_process_message.h"
#include "cef/cef_task.h"

namespace cef_internal {

namespace {

// Called with the reporting function: listens, in the capture phase of the
// window, for the focus entering and leaving elements. The element is the
// innermost one (inside open shadow trees too). The rule is the browsers':
// text controls that can be typed into, and editable content.
constexpr char kWatchScript[] = R"js((function (report) {
  const textTypes = new Set(['text', 'search', 'url', 'tel', 'email', 'password', 'number']);
  const takesText = (element) => {
    if (!element || element.nodeType !== 1) return false;
    if (element.isContentEditable) return true;
    if (element.localName === 'textarea') return !element.readOnly && !element.disabled;
    if (element.localName === 'input') return textTypes.has(element.type) && !element.readOnly && !element.disabled;
    return false;
  };
  const innermost = (event) => (event.composedPath && event.composedPath()[0]) || event.target;
  window.addEventListener('focusin', (event) => report(takesText(innermost(event))), true);
  window.addEventListener('focusout', () => report(false), true);
}))js";

}  // namespace

struct EditableFocus::Reporter {
  EditableFocus* self;
  guint64 pageId;

  static void Call(gboolean editable, Reporter* reporter) {
    reporter->self->Report(reporter->pageId, editable != FALSE);
  }
  static void Free(gpointer reporter) { delete static_cast<Reporter*>(reporter); }
};

EditableFocus::EditableFocus() : world_(webkit_script_world_new_with_name("cef-editable-focus")) {}

EditableFocus::~EditableFocus() { g_object_unref(world_); }

void EditableFocus::Watch(guint64 pageId, WebKitFrame* frame) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (webkit_frame_is_main_frame(frame)) Report(pageId, false);
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world_);
  if (!js) return;
  JSCValue* watch = jsc_context_evaluate(js, kWatchScript, -1);
  if (watch && jsc_value_is_function(watch)) {
    // The process outlives every page and frame, so the reporter may point at it.
    JSCValue* report = jsc_value_new_function(js, nullptr, G_CALLBACK(Reporter::Call), new Reporter{this, pageId},
                                              Reporter::Free, G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
    JSCValue* result = jsc_value_function_call(watch, JSC_TYPE_VALUE, report, G_TYPE_NONE);
    if (result) g_object_unref(result);
    g_object_unref(report);
  }
  if (watch) g_object_unref(watch);
  jsc_context_clear_exception(js);
  g_object_unref(js);
}

void EditableFocus::Forget(guint64 pageId) { reported_.erase(pageId); }

void EditableFocus::Report(guint64 pageId, bool editable) {
  CEF_REQUIRE_RENDERER_THREAD();
  const auto known = reported_.find(pageId);
  // Nothing was said for a page yet: the browser side starts at "no field".
  const bool before = known != reported_.end() && known->second;
  if (known != reported_.end() && before == editable) return;
  if (known == reported_.end() && !editable) {
    reported_[pageId] = false;
    return;
  }
  reported_[pageId] = editable;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(std::string(kEditableFocusMessage));
  message->GetArgumentList()->SetBool(0, editable);
  SendToBrowserSide(static_cast<int>(pageId), message);
}

}  // namespace cef_internal
