// The one runtime and Runtime::Get(), in a file of their own: a web process
// asks Get() (CefCurrentlyOn, CefPostTask) and must find null there without
// linking the runtime's start-up, which brings the front-end proxy and its
// libcurl into every web process.
#include <atomic>

#include "cef/runtime.h"

namespace cef_internal {

// Read on every thread of the layer (CefCurrentlyOn), set and cleared on
// TID_UI: atomic, so a thread woken by a socket rather than by a posted task
// still reads it in order.
std::atomic<Runtime*> g_runtime{nullptr};

Runtime* Runtime::Get() { return g_runtime.load(); }

}  // namespace cef_internal
