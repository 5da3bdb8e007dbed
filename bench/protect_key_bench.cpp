// Key to page event through a protected field, against a plain field: a key
// typed with XTest into the view, taken by the browser side, handed to the
// field in the web process and reported by the poll thread to the page's
// OnDegree callback; against the same page's own keydown listener on an
// unprotected field. The client's render-process extension runs in WebKit's
// web process. Goal: the protected median at most twice the plain one
// (counter "ratio"). Both records reach the bench through the same
// forwarded page call, whose one message hop is in both times. Needs an X display (Xvfb); keys go to the focused window.
#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bridge/render_process_setup.h"
#include "cef/browser/browser_view.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_client.h"
#include "cef/cef_app.h"
#include "core/config_info.h"
#include "median.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/xtest_keyboard.h"
#include "win32/code_page.h"
#include "win32/module.h"

namespace {

using bench::Median;

constexpr char kPage[] = R"(<!doctype html>
<input id="pwd" type="password"><input id="plain">
<script>
var events = 0;
var pwd = QniProtect.initinput('pwd', {'max-length': '200'});
// Each record tells the browser side at once, by a forwarded call that
// carries nothing: the same road for both fields.
pwd.OnDegree(function() { ++events; QnApp.Minimize(); });
document.getElementById('pwd').addEventListener('focus', function() { pwd.setFocus(); });
document.getElementById('pwd').addEventListener('blur', function() { pwd.killFocus(); });
document.getElementById('plain').addEventListener('keydown', function() { QnApp.Minimize(); });
</script>)";

class LoadClient : public CefClient, public CefLoadHandler {
 public:
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { loaded = true; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) override {
    ++records;
    lastRecord = std::chrono::steady_clock::now();
    return true;
  }
  bool loaded = false;
  int records = 0;
  std::chrono::steady_clock::time_point lastRecord;
  IMPLEMENT_REFCOUNTING(LoadClient);
};

CefRefPtr<CefBrowser> g_browser;
CefRefPtr<LoadClient> g_client;
testing_support::XTestKeyboard* g_keyboard = nullptr;

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

double Evaluate(const std::string& script) {
  struct Result {
    bool done = false;
    double value = NAN;
  } result;
  webkit_web_view_evaluate_javascript(
      g_browser->View()->WebView(), script.c_str(), -1, nullptr, nullptr, nullptr,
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

// Milliseconds from the key press to the browser side's news of the page's
// record of it.
double KeyToRecord(char32_t key) {
  const int before = g_client->records;
  const auto pressed = std::chrono::steady_clock::now();
  g_keyboard->Press(key);
  WaitUntil([&] { return g_client->records > before; });
  return std::chrono::duration<double, std::milli>(g_client->lastRecord - pressed).count();
}

void BM_KeyToPageEvent(benchmark::State& state) {
  std::vector<double> protectedMs, plainMs;
  Evaluate("document.getElementById('pwd').focus(), 0");
  WaitUntil([] { return g_browser->View()->KeyCapture(); });
  WaitUntil([] { return Evaluate("events") >= 1; });  // the field's first report
  for (auto _ : state) {
    const double ms = KeyToRecord(protectedMs.size() % 2 ? U'b' : U'a');
    protectedMs.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  Evaluate("document.getElementById('plain').focus(), 0");
  WaitUntil([] { return !g_browser->View()->KeyCapture(); });
  for (std::size_t i = 0; i < protectedMs.size(); ++i) plainMs.push_back(KeyToRecord(U'a'));
  Evaluate("pwd.clear(), document.getElementById('plain').value = '', 0");
  state.counters["protected_ms"] = Median(protectedMs);
  state.counters["plain_ms"] = Median(plainMs);
  state.counters["ratio"] = Median(protectedMs) / Median(plainMs);
}
BENCHMARK(BM_KeyToPageEvent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  setenv("NO_AT_BRIDGE", "1", 1);
  benchmark::Initialize(&argc, argv);
  int failures = 0;
  {
    testing_support::TestServer::Options options;
    options.scheme = testing_support::TestServer::Scheme::Http;
    testing_support::TestServer server(options);
    testing_support::TestServer::Reply page;
    page.contentType = "text/html";
    page.body = kPage;
    page.headers = {{"Connection", "close"}};
    server.Set("GET", "/login", page);
    // The client's folder as the web process reads it: its Set.ini names
    // the server as the main site, whose pages get the script objects.
    testing_support::TempDir exeDir;
    testing_support::WriteFile(exeDir.File("ridor-client"),
                               "\x7f"
                               "ELF");
    testing_support::WriteFile(exeDir.File("Set.ini"), "[MainSite]\nUrl=" + server.Url("/") + "\n");
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(exeDir.File("ridor-client")));
    g_programConfig.ResetForTesting();
    PrepareRenderProcesses();

    testing_support::TempDir cache;
    CefSettings settings;
    settings.cache_path = cache.path() + "/cache";
    if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr)) return 1;
    testing_support::XTestKeyboard keyboard;
    g_keyboard = &keyboard;
    if (!keyboard.Prepare(U"ab") || !WaitUntil([&] { return keyboard.KnownToGdk(); })) return 1;
    g_client = new LoadClient();
    CefRefPtr<LoadClient> client = g_client;
    CefWindowInfo info;  // a window of its own
    g_browser =
        CefBrowserHost::CreateBrowserSync(info, client.get(), server.Url("/login"), CefBrowserSettings(), nullptr);
    if (!g_browser || !WaitUntil([&] { return client->loaded; })) return 1;
    GtkWidget* view = g_browser->View()->Widget();
    GtkWidget* toplevel = gtk_widget_get_toplevel(view);
    gtk_window_present(GTK_WINDOW(toplevel));
    gdk_window_focus(gtk_widget_get_window(toplevel), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(view);
    if (!WaitUntil([&] { return gtk_widget_has_focus(view) && gtk_window_is_active(GTK_WINDOW(toplevel)); })) return 1;
    failures = bench::RunSpecifiedBenchmarks();
    g_browser->GetHost()->CloseBrowser(true);
    g_browser = nullptr;
    g_client = nullptr;
    client = nullptr;
    g_keyboard = nullptr;
    cef_shutdown();
    win32::SetModuleFileNameForTesting(L"");
  }
  benchmark::Shutdown();
  testing_support::LeaveSandbox();
  return failures > 0 ? 1 : 0;
}
