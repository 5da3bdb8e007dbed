#pragma once
// Script runs in a page for the page benchmarks, from the UI thread, which
// waits blocked in its main loop so that each message wakes it as the
// client's main loop is woken. Times come from the page's BareExt.clock
// (bare_page_functions.h).
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace page_script {

// Runs the main loop, blocking between events, until `done` or 30 s; false
// when the time ran out.
bool WaitUntil(const std::function<bool()>& done);

// The body of an async function run in `view`'s page; its (awaited) result
// as a number, NaN when it gave none or did not end.
double Run(WebKitWebView* view, const std::string& body);

// Microseconds per call of `call` (a script expression), over `count` calls
// in one run of the page's script.
double PerCall(WebKitWebView* view, const std::string& call, int count);

// Microseconds per round trip of `call(next)` (a script function taking the
// callback), over `count` trips chained through their callbacks.
double PerTrip(WebKitWebView* view, const std::string& call, int count);


}  // namespace page_script
