// RSA-2048 signatures per second through the synchronous VuzIdez road in a
// real page (the client's render-process extension in WebKit's sandboxed web
// process, the page's channel to this process, the browser side's event
// handler with its origin gate, the signing operations and the library),
// against `pkcs11-tool --sign` in a loop on the same SoftHSM2 token, in the
// same run. Counters: `page_per_s`, `tool_per_s` and `ratio` (goal: at
// least 0.8). Needs an X display (DISPLAY, or an Xvfb of its own).
#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench_main.h"
#include "bridge/render_process_setup.h"
#include "browser/cef_browser_event_handler.h"
#include "browser/main_window.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/cef_app.h"
#include "core/config_info.h"
#include "platform/cef/html_reply.h"
#include "platform/isign/signing_ca.h"
#include "platform/isign/softhsm_token.h"
#include "private_display.h"
#include "security/sync_calls.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/module.h"
#include "win32/window.h"

namespace {

constexpr int kSignatures = 100;

// The main window as far as a synchronous signing call needs one: there.
class SigningWindow : public IMainWindow {
 public:
  win32::HWND GetMainWindowHandle() const override { return nullptr; }
  void BindMainTab(win32::HWND) override {}
  void BindNewTab(win32::HWND) override {}
  bool AdoptNewWindowBrowser(win32::HWND) override { return false; }
  void CloseTab(win32::HWND) override {}
  void OnMainFrameError() override {}
  CefRefPtr<CefBrowser> GetCurrentBrowser() override { return nullptr; }
  void ZoomBrowser(CefRefPtr<CefBrowser>, double) override {}
};

CefRefPtr<CefBrowser> g_browser;
std::string g_work;

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

std::string Evaluate(const std::string& script) {
  struct Result {
    bool done = false;
    std::string text;
  } result;
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(win32::GetWindowWidget(g_browser->GetHost()->GetWindowHandle())), script.c_str(), -1, nullptr,
      nullptr, nullptr,
      +[](GObject* view, GAsyncResult* async, gpointer data) {
        auto* out = static_cast<Result*>(data);
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, nullptr);
        if (value) {
          gchar* text = jsc_value_to_string(value);
          out->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &result);
  WaitUntil([&] { return result.done; });
  return result.text;
}

// Seconds for `kSignatures` signatures made by pkcs11-tool, one process each.
double ToolSeconds() {
  const std::string command = "for i in $(seq " + std::to_string(kSignatures) + "); do pkcs11-tool --module " +
                              isign_test::kSoftHsmModule + " --token-label isign-test --login --pin " +
                              isign_test::kUserPin + " --sign --mechanism SHA256-RSA-PKCS --id 01 -i " + g_work +
                              "/in -o " + g_work + "/out >/dev/null 2>&1 || exit 1; done";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return NAN;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PageSeconds() {
  const std::string ms = Evaluate("(function() { var t = performance.now();"
                                  " for (var i = 0; i < " + std::to_string(kSignatures) + "; i++) {"
                                  "   if (VuzIdez.sign('SHA256', 'c-pkcs1', 'raw', 'order ' + i).errorcode) return -1; }"
                                  " return performance.now() - t; })()");
  const double value = std::atof(ms.c_str());
  return value > 0 ? value / 1000.0 : NAN;
}

void BM_Rsa2048SignaturesPerSecond(benchmark::State& state) {
  double page = 0, tool = 0;
  for (auto _ : state) {
    page = PageSeconds();
    tool = ToolSeconds();
    if (std::isnan(page) || std::isnan(tool)) {
      state.SkipWithError("a signature failed");
      return;
    }
    state.SetIterationTime(page / kSignatures);
  }
  state.counters["page_per_s"] = kSignatures / page;
  state.counters["tool_per_s"] = kSignatures / tool;
  state.counters["ratio"] = tool / page;
}
BENCHMARK(BM_Rsa2048SignaturesPerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  setenv("NO_AT_BRIDGE", "1", 1);
  benchmark::Initialize(&argc, argv);
  bench::PrivateDisplay display;
  if (!display.Ready()) return 1;
  int status = 1;
  {
    testing_support::TempDir work;
    g_work = work.path();
    testing_support::WriteFile(work.File("in"), "order 0");
    isign_test::SoftHsmToken token;
    isign_test::SigningCa ca;
    isign::EvpPkeyPtr key = isign_test::NewRsaKey(2048);
    token.ImportKey(key.get(), "signer-one", {0x01});
    isign::X509Ptr cert = ca.Issue(key.get(), "Signer One", isign_test::kSigningUsage);
    token.WriteCertificate(cert.get(), "signer-one", {0x01});

    testing_support::TestServer::Options options;
    options.scheme = testing_support::TestServer::Scheme::Http;
    testing_support::TestServer server(options);
    server.Set("GET", "/", cef_test::Html("<p>bank page</p>"));
    const std::string exe = work.File("ridor-client");
    testing_support::WriteFile(exe, "\x7f" "ELF");
    testing_support::WriteFile(work.File("Set.ini"), "[MainSite]\nUrl=" + server.Url("/") + "\n");
    win32::SetModuleFileNameForTesting(win32::Utf8ToWideLossy(exe));
    g_programConfig.ResetForTesting();
    PrepareRenderProcesses();

    CefSettings settings;
    settings.cache_path = work.path() + "/cache";
    if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr)) return 1;
    SigningWindow window;
    CefRefPtr<CCefBrowserEventHandler> handler(
        new CCefBrowserEventHandler(&window, std::make_shared<CSyncSecurityCalls>(token.Settings())));
    CefWindowInfo info;
    g_browser = CefBrowserHost::CreateBrowserSync(info, handler.get(), server.Url("/"), CefBrowserSettings(), nullptr);
    const bool ready = g_browser && WaitUntil([] { return Evaluate("typeof VuzIdez") == "object"; }) &&
                       Evaluate("VuzIdez.selectCert({'subject-dn': JSON.parse(VuzIdez.getCertList('rsa', {}).retval)"
                                "[0]['subject-dn']}).retval") == "true" &&
                       Evaluate("VuzIdez.sign('SHA256', 'c-pkcs1', 'raw', 'warm').errorcode") == "";
    if (ready) {
      status = bench::RunSpecifiedBenchmarks() > 0 ? 1 : 0;
    } else {
      std::fprintf(stderr, "signing_bench: the page could not sign\n");
    }
    g_browser->GetHost()->CloseBrowser(true);
    g_browser = nullptr;
    handler->DetachMainWindow();
    cef_shutdown();
  }
  benchmark::Shutdown();
  testing_support::LeaveSandbox();
  return status;
}
