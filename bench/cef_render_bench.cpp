// The render side of the browser layer, measured in page script with the
// bench's own render-process extension (cef_render_bench_app.cpp):
//  - a synchronous native call through the layer that builds the bridge's
//    result object from three texts, against the same work done by a bare
//    native function made with JavaScriptCore's C API in the same page, in
//    the same iterations (counters `layer_us`, `bare_us`, `ratio`; goal:
//    layer at most 2 us and 1.5x the bare function);
//  - a call that goes to the browser side (the layer's process messages on
//    the page's call channel, the UI thread answering from its main loop,
//    where it sleeps between messages) and comes back through a stored
//    callback, against a raw socket-pair echo between the same two processes
//    (one byte from a bare native function to the UI thread's main loop and
//    back, then the callback), in the same iterations (counters `layer_us`,
//    `echo_us`, `ratio`; goal: layer at most 150 us and 3x the echo).
// The page times with a microsecond clock of its own (BareExt.clock), not
// performance.now(), which WebKit rounds to a millisecond. The UI thread
// waits for the page's answers blocked in its main loop, so each message
// wakes it as the client's are woken. A failed measurement ends the program
// with a non-zero status. Needs an X display (Xvfb).
#include <benchmark/benchmark.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cef/cef_app.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_client.h"
#include "cef/browser/cef_frame.h"
#include "cef_render_bench_app.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "win32/window.h"

namespace {

bool g_failed = false;

// Answers every ping of the page at once, on the UI thread.
class PongClient : public CefClient, public CefLoadHandler {
 public:
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { loaded = true; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName().ToString() != cef_render_bench::kPing) return false;
    browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create(cef_render_bench::kPong));
    return true;
  }
  bool loaded = false;
  IMPLEMENT_REFCOUNTING(PongClient);
};

CefRefPtr<CefBrowser> g_browser;

// Runs the main loop, blocking between events, until `done` or 30 s.
bool WaitUntil(const std::function<bool()>& done) {
  bool late = false;
  const guint timer = g_timeout_add_seconds(
      30, +[](gpointer data) -> gboolean { return *static_cast<bool*>(data) = true, G_SOURCE_REMOVE; }, &late);
  while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(timer);
  return !late;
}

// The body of an async function in the page; its (awaited) result as a
// number, NaN when it gave none.
double Run(const std::string& body) {
  struct Result {
    bool done = false;
    double value = NAN;
  } result;
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(win32::GetWindowWidget(g_browser->GetHost()->GetWindowHandle())), body.c_str(), -1, nullptr,
      nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
        if (value && jsc_value_is_number(value)) out->value = jsc_value_to_double(value);
        if (value) g_object_unref(value);
        out->done = true;
      },
      &result);
  WaitUntil([&] { return result.done; });
  return result.value;
}

double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Microseconds per call of `call` (a script expression), over `count` calls.
double PerCall(const std::string& call, int count) {
  return Run("var n = " + std::to_string(count) + ", t = BareExt.clock();"
             " for (var i = 0; i < n; i++) " + call + ";"
             " return (BareExt.clock() - t) / n;");
}

void Fail(benchmark::State& state, const char* what) {
  g_failed = true;
  state.SkipWithError(what);
}

void BM_NativeCallInPage(benchmark::State& state) {
  constexpr int kCalls = 10000;
  std::vector<double> layer, bare;
  for (auto _ : state) {
    const double viaLayer = PerCall("BenchExt.makeResult('v', '', '')", kCalls);
    const double viaBare = PerCall("BareExt.makeResult('v', '', '')", kCalls);
    if (!(viaLayer > 0) || !(viaBare > 0)) return Fail(state, "the page gave no time");
    layer.push_back(viaLayer);
    bare.push_back(viaBare);
    state.SetIterationTime(viaLayer / 1e6);
  }
  state.counters["layer_us"] = Median(layer);
  state.counters["bare_us"] = Median(bare);
  state.counters["ratio"] = Median(layer) / Median(bare);
}
BENCHMARK(BM_NativeCallInPage)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5);

// Microseconds per round trip of `call(next)` (a script function taking
// the callback), over `count` chained trips.
double PerTrip(const std::string& call, int count) {
  return Run("return await new Promise(function(resolve) {"
             " var n = 0, t = BareExt.clock();"
             " function next() { if (++n === " + std::to_string(count) + ")"
             " return resolve((BareExt.clock() - t) / n); " + call + "(next); }"
             " " + call + "(next); });");
}

void BM_RoundTripThroughCallback(benchmark::State& state) {
  constexpr int kTrips = 200;
  std::vector<double> layer, echo;
  for (auto _ : state) {
    const double viaLayer = PerTrip("BenchExt.ping", kTrips);
    const double viaEcho = PerTrip("BareExt.echo", kTrips);
    if (!(viaLayer > 0) || !(viaEcho > 0)) return Fail(state, "the page gave no time");
    layer.push_back(viaLayer);
    echo.push_back(viaEcho);
    state.SetIterationTime(viaLayer / 1e6);
  }
  state.counters["trips"] = kTrips;
  state.counters["layer_us"] = Median(layer);
  state.counters["echo_us"] = Median(echo);
  state.counters["ratio"] = Median(layer) / Median(echo);
}
BENCHMARK(BM_RoundTripThroughCallback)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5)->Repetitions(5);

// The anchor's browser side: takes the page's socket end and writes back
// every byte from the main loop.
gboolean OnRawEchoEnd(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), cef_render_bench::kRawEcho) != 0) return FALSE;
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  const int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  if (fd < 0) return FALSE;
  g_unix_fd_add(
      fd, G_IO_IN,
      +[](gint end, GIOCondition, gpointer) -> gboolean {
        char bytes[64];
        const ssize_t n = read(end, bytes, sizeof bytes);
        if (n <= 0 || write(end, bytes, static_cast<size_t>(n)) != n) {
          close(end);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  setenv("NO_AT_BRIDGE", "1", 1);
  benchmark::Initialize(&argc, argv);
  {
    testing_support::TempDir cache;
    CefSettings settings;
    settings.cache_path = cache.path() + "/cache";
    if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr)) return 1;
    CefRefPtr<PongClient> client(new PongClient());
    CefWindowInfo info;  // a window of its own
    g_browser = CefBrowserHost::CreateBrowserSync(info, client.get(), "data:text/html,<p>bench</p>",
                                                  CefBrowserSettings(), nullptr);
    if (g_browser) {
      g_signal_connect(win32::GetWindowWidget(g_browser->GetHost()->GetWindowHandle()), "user-message-received",
                       G_CALLBACK(OnRawEchoEnd), nullptr);
    }
    if (!g_browser || !WaitUntil([&] { return client->loaded; })) {
      std::fprintf(stderr, "cef_render_bench: the page did not load\n");
      return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    if (g_failed) std::fprintf(stderr, "cef_render_bench: a measurement failed\n");
    g_browser->GetHost()->CloseBrowser(true);
    g_browser = nullptr;
    cef_shutdown();
  }
  benchmark::Shutdown();
  testing_support::LeaveSandbox();
  return g_failed ? 1 : 0;
}
