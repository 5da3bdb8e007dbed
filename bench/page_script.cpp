/*
 * Runs the bodies of async script functions in a WebKit view and blocks in the main loop until
 * their numeric result comes back or 30 s pass. Run shares a heap-allocated result with the
 * completion callback, and whichever side finishes second frees it. PerCall and PerTrip build
 * script bodies that time a call with the page's BareExt.clock and return the average per call.
 */
#include "page_script.h"

#include <cmath>

namespace page_script {

bool WaitUntil(const std::function<bool()>& done) {
  bool late = false;
  // The timeout sets `late` and removes itself, so it fires at most once.
  const guint timer = g_timeout_add_seconds(
      30, +[](gpointer data) -> gboolean { return *static_cast<bool*>(data) = true, G_SOURCE_REMOVE; }, &late);
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  // A timer that has fired has already removed itself, so only a timer that has not fired is
  // removed here.
  if (!late) g_source_remove(timer);
  return !late;
}

double Run(WebKitWebView* view, const std::string& body) {
  struct Result {
    bool done = false;
    double value = NAN;
  };
  // Shared with the callback: a run that times out leaves it to a callback
  // that may still come.
  auto* result = new Result();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
        if (value && jsc_value_is_number(value)) out->value = jsc_value_to_double(value);
        if (value) g_object_unref(value);
        // `done` is already true only when the waiter timed out and returned NaN; the callback is
        // then the last owner and frees the result.
        if (out->done) {
          delete out;  // the waiter gave up on it
          return;
        }
        out->done = true;
      },
      result);
  if (!WaitUntil([&] { return result->done; })) {
    result->done = true;  // the callback frees it
    return NAN;
  }
  const double value = result->value;
  delete result;
  return value;
}

double PerCall(WebKitWebView* view, const std::string& call, int count) {
  // With count 1000, the script times 1000 evaluations of `call` in a single loop and divides the
  // time by 1000.
  return Run(view, "var n = " + std::to_string(count) +
                       ", t = BareExt.clock();"
                       " for (var i = 0; i < n; i++) " +
                       call +
                       ";"
                       " return (BareExt.clock() - t) / n;");
}

double PerTrip(WebKitWebView* view, const std::string& call, int count) {
  // The first `call(next)` starts the chain, and each callback increments `n` before it checks, so
  // it resolves after exactly `count` completed trips.
  return Run(view,
             "return await new Promise(function(resolve) {"
             " var n = 0, t = BareExt.clock();"
             " function next() { if (++n === " +
                 std::to_string(count) +
                 ")"
                 " return resolve((BareExt.clock() - t) / n); " +
                 call +
                 "(next); }"
                 " " +
                 call + "(next); });");
}

}  // namespace page_script
