// The render side of the browser layer, measured in page script with the
// tests' extension (tests/platform/cef/render_test_app.cpp): a synchronous
// native call returning a result object (goal: median below 10 us), and a
// call that goes to the browser side and comes back through a stored
// callback (goal: median below 0.5 ms). Each iteration is a batch timed by
// the page; the reported time is per call. Needs an X display (Xvfb).
#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "cef/cef_app.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_client.h"
#include "cef/browser/cef_frame.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "../tests/platform/cef/render_test_app.h"
#include "win32/window.h"

namespace {

// Answers every ping of the page at once.
class PongClient : public CefClient, public CefLoadHandler {
 public:
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { loaded = true; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName().ToString() != cef_test::kPing) return false;
    browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create(cef_test::kPong));
    return true;
  }
  bool loaded = false;
  IMPLEMENT_REFCOUNTING(PongClient);
};

CefRefPtr<CefBrowser> g_browser;

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// The script's result as a number; NaN when it gave none.
double Evaluate(const std::string& script) {
  struct Result {
    bool done = false;
    double value = NAN;
  } result;
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(win32::GetWindowWidget(g_browser->GetHost()->GetWindowHandle())), script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
        if (value && jsc_value_is_number(value)) out->value = jsc_value_to_double(value);
        if (value) g_object_unref(value);
        out->done = true;
      },
      &result);
  WaitUntil([&] { return result.done; });
  return result.value;
}

void BM_NativeCallInPage(benchmark::State& state) {
  constexpr int kCalls = 1000;
  for (auto _ : state) {
    const double ms = Evaluate("(function() { var t = performance.now();"
                               " for (var i = 0; i < 1000; i++) TestExt.makeResult('v', '', '');"
                               " return performance.now() - t; })()");
    state.SetIterationTime(ms / 1000.0 / kCalls);
  }
}
BENCHMARK(BM_NativeCallInPage)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20)->Repetitions(5);

void BM_RoundTripThroughCallback(benchmark::State& state) {
  constexpr int kTrips = 200;
  for (auto _ : state) {
    Evaluate("window.perTrip = undefined; (function() { var n = 0, t = performance.now();"
             " function next() { if (++n === 200) { window.perTrip = (performance.now() - t) / 200; return; }"
             " TestExt.ping(next); } TestExt.ping(next); })(); 0");
    double perTrip = NAN;
    WaitUntil([&] { return !std::isnan(perTrip = Evaluate("window.perTrip")); });
    state.SetIterationTime(perTrip / 1000.0);
  }
  state.counters["trips"] = kTrips;
}
BENCHMARK(BM_RoundTripThroughCallback)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5)->Repetitions(5);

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
    if (!g_browser || !WaitUntil([&] { return client->loaded; })) return 1;
    benchmark::RunSpecifiedBenchmarks();
    g_browser->GetHost()->CloseBrowser(true);
    g_browser = nullptr;
    cef_shutdown();
  }
  benchmark::Shutdown();
  testing_support::LeaveSandbox();
  return 0;
}
