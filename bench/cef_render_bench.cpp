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
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bare_echo_end.h"
#include "cef/cef_app.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_client.h"
#include "cef/browser/cef_frame.h"
#include "cef_render_bench_app.h"
#include "median.h"
#include "page_script.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "win32/window.h"

namespace {

using bench::Median;
using page_script::PerCall;
using page_script::PerTrip;
using page_script::WaitUntil;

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

WebKitWebView* View() { return WEBKIT_WEB_VIEW(win32::GetWindowWidget(g_browser->GetHost()->GetWindowHandle())); }

void Fail(benchmark::State& state, const char* what) {
  g_failed = true;
  state.SkipWithError(what);
}

void BM_NativeCallInPage(benchmark::State& state) {
  constexpr int kCalls = 10000;
  std::vector<double> layer, bare;
  for (auto _ : state) {
    const double viaLayer = PerCall(View(), "BenchExt.makeResult('v', '', '')", kCalls);
    const double viaBare = PerCall(View(), "BareExt.makeResult('v', '', '')", kCalls);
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

void BM_RoundTripThroughCallback(benchmark::State& state) {
  constexpr int kTrips = 200;
  std::vector<double> layer, echo;
  for (auto _ : state) {
    const double viaLayer = PerTrip(View(), "BenchExt.ping", kTrips);
    const double viaEcho = PerTrip(View(), "BareExt.echo", kTrips);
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

}  // namespace

int main(int argc, char** argv) {
  // Removed on every way out, an early failure too.
  testing_support::SandboxScope sandbox;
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
      bare_page::ServeRawEcho(View());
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
  return g_failed ? 1 : 0;
}
