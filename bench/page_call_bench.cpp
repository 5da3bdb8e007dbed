// A page's asynchronous call with a callback through the whole client, as
// the front end makes them: QnApp.GetPCImgStatus(callback) goes from the
// client's render-process extension over the page's call channel to the UI
// thread, through the client's relay into a message to the real main window,
// whose handler answers the page's callback. Against a raw socket-pair echo
// between the same two processes (bare_page_functions.h), in the same
// iterations (counters `client_us`, `echo_us`, `ratio`; goal: at most 150 us
// and 3x the echo). The UI thread sleeps in its main loop between messages,
// so each trip pays its wake-up, and the client logs what it logs for each
// call. The page times with BareExt.clock. Needs an X display (or Xvfb).
//
// BM_MemoryAfterManyCalls: the resident size of this process (the browser
// process, which holds the relay and the main window) before 100,000 chained
// QnApp.GetLocalAdapterInfo(callback) calls, after them, and after 30 s of
// an idle main loop (counters `before_mb`, `after_mb`, `later_mb`, and
// `kept_mb` = later - before; goal: a few MB at most). Each call's answer
// runs as a page job on a thread of its own.
//
// BM_LocalCallInPage/0..2: QnApp.GetClientSN(), GetVersion() and HMAC of a
// short text, which the web process answers itself, per call in the page's
// loop, against bare functions doing the same work (counters `client_us`,
// `bare_us`, `ratio`; goal: at most 2, 2 and 3 us).
#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/browser_wnd.h"
#include "bare_echo_end.h"
#include "bench_main.h"
#include "bridge/render_process_setup.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/cef_app.h"
#include "core/client_log.h"
#include "median.h"
#include "page_script.h"
#include "platform/cef/html_reply.h"
#include "private_display.h"
#include "resources/embedded.h"
#include "support/client_exe_folder.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/file_version.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

using bench::Median;
using page_script::PerTrip;

WebKitWebView* g_view = nullptr;

void BM_CallbackThroughTheMainWindow(benchmark::State& state) {
  constexpr int kTrips = 200;
  std::vector<double> client, echo;
  for (auto _ : state) {
    const double viaClient = PerTrip(g_view, "QnApp.GetPCImgStatus", kTrips);
    const double viaEcho = PerTrip(g_view, "BareExt.echo", kTrips);
    if (!(viaClient > 0) || !(viaEcho > 0)) {
      state.SkipWithError("the page gave no time");
      return;
    }
    client.push_back(viaClient);
    echo.push_back(viaEcho);
    state.SetIterationTime(viaClient / 1e6);
  }
  state.counters["trips"] = kTrips;
  state.counters["client_us"] = Median(client);
  state.counters["echo_us"] = Median(echo);
  state.counters["ratio"] = Median(client) / Median(echo);
}
BENCHMARK(BM_CallbackThroughTheMainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5)
    ->Repetitions(5);

// A QnApp function that the web process answers itself, called from the
// page, against a bare function doing the same work (page_call_bench_app.cpp)
// in the same iterations: the handler's dispatch, its log line (the client's
// real log) and the function's own work are all in `client_us`.
struct LocalCall {
  const char* client;
  const char* bare;
};
constexpr LocalCall kLocalCalls[] = {
    {"QnApp.GetClientSN()", "BareExt.text()"},
    {"QnApp.GetVersion()", "BareExt.text()"},
    {"QnApp.HMAC('pay 100 to acct 42')", "BareExt.hmac('pay 100 to acct 42')"},
};

void BM_LocalCallInPage(benchmark::State& state) {
  constexpr int kCalls = 2000;
  const LocalCall& call = kLocalCalls[state.range(0)];
  // The call answers, and not with an error (a missing version or key).
  if (page_script::Run(g_view, std::string("return ") + call.client + ".errorcode === '' ? 1 : 0;") != 1) {
    state.SkipWithError("the call answered an error");
    return;
  }
  // A round of each first, not counted: the page's script engine compiles
  // its loops while they run, and the first row would pay for it alone.
  page_script::PerCall(g_view, call.client, kCalls);
  page_script::PerCall(g_view, call.bare, kCalls);
  std::vector<double> client, bare;
  for (auto _ : state) {
    const double viaClient = page_script::PerCall(g_view, call.client, kCalls);
    const double viaBare = page_script::PerCall(g_view, call.bare, kCalls);
    if (!(viaClient > 0) || !(viaBare > 0)) {
      state.SkipWithError("the page gave no time");
      return;
    }
    client.push_back(viaClient);
    bare.push_back(viaBare);
    state.SetIterationTime(viaClient / 1e6);
  }
  state.SetLabel(call.client);
  state.counters["client_us"] = Median(client);
  state.counters["bare_us"] = Median(bare);
  state.counters["ratio"] = Median(client) / Median(bare);
}
BENCHMARK(BM_LocalCallInPage)
    ->DenseRange(0, std::size(kLocalCalls) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(10)
    ->Repetitions(3);

// This process's resident size in MiB (VmRSS), NaN when unreadable.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return NAN;
}

// Runs the main loop, blocking, for `seconds`.
void Idle(int seconds) {
  bool over = false;
  g_timeout_add_seconds(
      seconds, +[](gpointer flag) -> gboolean { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &over);
  while (!over) g_main_context_iteration(nullptr, TRUE);
}

// `total` chained calls of `call(next)`, in runs short enough for the page
// script's time limit; false when a run's answers stopped short.
bool CallChained(const std::string& call, int total) {
  constexpr int kRun = 1000;
  for (int done = 0; done < total; done += kRun) {
    if (!(PerTrip(g_view, call, std::min(kRun, total - done)) > 0)) return false;
  }
  return true;
}

void BM_MemoryAfterManyCalls(benchmark::State& state) {
  constexpr int kCalls = 100000;
  constexpr int kIdleSeconds = 30;
  const std::string call = "QnApp.GetLocalAdapterInfo";
  for (auto _ : state) {
    // What the first calls make once (the adapters' first read, the log's
    // file, the job threads' first arena) belongs to the level before.
    if (!CallChained(call, 2000)) {
      state.SkipWithError("the warm-up calls were not all answered");
      return;
    }
    Idle(1);
    const double before = ResidentMiB();
    if (!CallChained(call, kCalls)) {
      state.SkipWithError("the calls were not all answered");
      return;
    }
    const double after = ResidentMiB();
    Idle(kIdleSeconds);
    const double later = ResidentMiB();
    state.counters["calls"] = kCalls;
    state.counters["before_mb"] = before;
    state.counters["after_mb"] = after;
    state.counters["later_mb"] = later;
    state.counters["kept_mb"] = later - before;
  }
}
BENCHMARK(BM_MemoryAfterManyCalls)->Unit(benchmark::kSecond)->Iterations(1);

// The page's objects are there: QnApp of the client, BareExt of the bench.
bool PageReady() {
  return page_script::Run(g_view, "return (typeof QnApp === 'object' && typeof BareExt === 'object') ? 1 : 0;") == 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Removed on every way out, an early failure too.
  testing_support::SandboxScope sandbox;
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  benchmark::Initialize(&argc, argv);
  resources::InstallEmbedded();  // the main window's skin
  bench::PrivateDisplay display;
  if (!display.Ready()) return 1;
  int status = 1;
  {
    testing_support::TempDir work;
    testing_support::TestServer::Options options;
    options.scheme = testing_support::TestServer::Scheme::Http;
    testing_support::TestServer server(options);
    server.Set("GET", "/main", cef_test::Html("<p>bank page</p>"));
    // The script objects answer pages of the main site only.
    testing_support::ClientExeFolder exeDir("[MainSite]\nUrl=" + server.Url("/main") +
                                            "\n[ScriptBridge]\nHmacKey=000102030405060708090A0B0C0D0E0F\n");
    // An executable with a version, for QnApp.GetVersion.
    const std::vector<unsigned char> version = win32::MakeVersionResource(3, 1, 4, 15);
    testing_support::WriteFile(exeDir.File("ridor-client"),
                               "\x7f"
                               "ELF" +
                                   std::string(version.begin(), version.end()));
    InitClientLogger();
    PrepareRenderProcesses();

    CefSettings settings;
    settings.cache_path = work.path() + "/cache";
    if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr)) return 1;
    auto window = std::make_unique<CBrowserWnd>(win32::Utf8ToWideLossy(server.Url("/main")));
    bool ready = window->Create(nullptr, L"page_call_bench", 0x10CF0000, 0x100, 50, 50, 900, 700) != nullptr;
    if (ready) {
      window->ShowWindow(true, true);
      ready = page_script::WaitUntil([&] { return window->GetCurrentBrowser() != nullptr; });
    }
    if (ready) {
      g_view = WEBKIT_WEB_VIEW(win32::GetWindowWidget(window->GetCurrentBrowser()->GetHost()->GetWindowHandle()));
      bare_page::ServeRawEcho(g_view);
      for (int tries = 0; tries < 100 && !(ready = PageReady()); ++tries) {
        bool tick = false;
        g_timeout_add(
            100, +[](gpointer flag) -> gboolean { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &tick);
        page_script::WaitUntil([&] { return tick; });
      }
    }
    if (ready) {
      status = bench::RunSpecifiedBenchmarks() > 0 ? 1 : 0;
    } else {
      std::fprintf(stderr, "page_call_bench: the main window's page did not get its objects\n");
    }
    // Closed as the user closes it; its end posts a quit message, which
    // nothing here waits for.
    if (window->GetHWND()) {
      win32::SendMessageW(window->GetHWND(), win32::WM_CLOSE, 0, 0);
      page_script::WaitUntil([&] { return window->GetClientHandler()->GetBrowsers().empty(); });
    }
    window.reset();
    g_view = nullptr;
    cef_shutdown();
  }
  benchmark::Shutdown();
  return status;
}
