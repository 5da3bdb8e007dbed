#pragma once
// The anchors the page benchmarks measure against, made with JavaScriptCore's
// C API alone beside whatever extension the web process runs:
//  - BareExt.makeResult(a, b, c): the bridge's result object built from three
//    texts, the work of every synchronous page call;
//  - BareExt.clock(): a monotonic clock in microseconds, finer than the
//    page's performance.now(), which WebKit rounds to a millisecond;
//  - BareExt.echo(callback): one byte over a socket pair of its own to the
//    browser process's main loop, which writes it back (bare_echo_end.h),
//    and the callback called when it is back.
#include <JavaScriptCore/JavaScript.h>

#include <vector>

namespace bare_page {

// A native function set as a global of the page's default script world.
struct NativeFunction {
  const char* name;
  JSObjectCallAsFunctionCallback call;
};

// The user message that hands the browser side the page's socket end.
inline constexpr char kRawEchoMessage[] = "bench-raw-echo";

// Web process, once before the first page: BareExt in every frame of the
// default script world, then a bench's own `extra` natives and the script
// `extraCode` that declares them on BareExt.
void InstallInWebProcess(std::vector<NativeFunction> extra = {}, const char* extraCode = "");

}  // namespace bare_page
