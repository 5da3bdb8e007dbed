#include "cef/render/failed_frames.h"

#include <jsc/jsc.h>

#include <functional>

#include "cef/cef_task.h"

namespace cef_internal {

namespace {

// Called with the failed address and the first free number; marks each
// frame element of this document, and of the same-origin documents inside
// it, that asked for the address and still holds its empty first document
// (a frame of another origin is not searched from here: it loaded). The
// marks live in this script world only; an element already marked, found
// again from another frame, is not counted twice. Answers how many it marked.
constexpr char kFindScript[] = R"js((function (failed, first) {
  const marked = globalThis.__failedFrames || (globalThis.__failedFrames = new Map());
  let count = 0;
  const walk = (doc) => {
    for (const element of doc.querySelectorAll('iframe, frame')) {
      let inner = null;
      try { inner = element.contentDocument; } catch (e) { inner = null; }
      if (!inner) continue;
      if (element.src === failed && inner.URL === 'about:blank') {
        if (element.__failedFrame) continue;
        element.__failedFrame = true;
        marked.set(first + count, element);
        ++count;
      } else {
        walk(inner);
      }
    }
  };
  walk(document);
  return count;
}))js";

// Called with a number and an address: loads the address into the frame
// marked with that number, replacing its empty document in the history.
constexpr char kLoadScript[] = R"js((function (number, url) {
  const marked = globalThis.__failedFrames;
  const element = marked && marked.get(number);
  if (!element) return false;
  marked.delete(number);
  delete element.__failedFrame;
  if (!element.isConnected || !element.contentWindow) return false;
  element.contentWindow.location.replace(url);
  return true;
}))js";

// Calls the function `script` evaluates to in `frame`'s world `world`
// (`call` passes the arguments); null when anything failed or threw.
JSCValue* CallIn(WebKitFrame* frame, WebKitScriptWorld* world, const char* script,
                 const std::function<JSCValue*(JSCValue*)>& call) {
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  if (!js) return nullptr;
  JSCValue* function = jsc_context_evaluate(js, script, -1);
  JSCValue* result = function && jsc_value_is_function(function) ? call(function) : nullptr;
  if (function) g_object_unref(function);
  if (jsc_context_get_exception(js)) {
    jsc_context_clear_exception(js);
    if (result) g_object_unref(result);
    result = nullptr;
  }
  g_object_unref(js);
  return result;
}

}  // namespace

FailedFrames::FailedFrames() : world_(webkit_script_world_new_with_name("cef-failed-frames")) {}

FailedFrames::~FailedFrames() { g_object_unref(world_); }

std::vector<int> FailedFrames::Find(const std::vector<WebKitFrame*>& frames, const std::string& url) {
  CEF_REQUIRE_RENDERER_THREAD();
  std::vector<int> found;
  for (WebKitFrame* frame : frames) {
    JSCValue* count = CallIn(frame, world_, kFindScript, [&](JSCValue* function) {
      return jsc_value_function_call(function, G_TYPE_STRING, url.c_str(), G_TYPE_INT, next_, G_TYPE_NONE);
    });
    const int marked = count && jsc_value_is_number(count) ? jsc_value_to_int32(count) : 0;
    if (count) g_object_unref(count);
    for (int i = 0; i < marked; ++i) {
      searchedIn_[next_] = webkit_frame_get_id(frame);
      found.push_back(next_++);
    }
  }
  // Numbers no load ever came for (a client that shows no page) are
  // forgotten, oldest first.
  while (searchedIn_.size() > kRemembered) searchedIn_.erase(searchedIn_.begin());
  return found;
}

bool FailedFrames::Load(int number, const std::string& url, const std::function<WebKitFrame*(guint64)>& frameOf) {
  CEF_REQUIRE_RENDERER_THREAD();
  const auto searched = searchedIn_.find(number);
  if (searched == searchedIn_.end()) return false;
  WebKitFrame* frame = frameOf(searched->second);
  searchedIn_.erase(searched);
  if (!frame) return false;
  JSCValue* loaded = CallIn(frame, world_, kLoadScript, [&](JSCValue* function) {
    return jsc_value_function_call(function, G_TYPE_INT, number, G_TYPE_STRING, url.c_str(), G_TYPE_NONE);
  });
  const bool done = loaded && jsc_value_to_boolean(loaded);
  if (loaded) g_object_unref(loaded);
  return done;
}

}  // namespace cef_internal
