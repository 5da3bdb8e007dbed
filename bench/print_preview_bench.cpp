// From a PrintToPDF request to the preview shown: the browser host renders
// a 10-page statement from its hidden source popup into output.pdf, the
// preview's browser loads it into the engine's PDF viewer, and the time ends
// when that browser stops loading (where the main window's 1.2 s settle
// timer starts; the window is ready that much later). Counter `to_pdf_ms`:
// the part until the PDF was in place. Needs an X display (DISPLAY, or an
// Xvfb of its own).
#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bench_main.h"
#include "browser/cef_browser_event_handler.h"
#include "browser/main_window.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/cef_app.h"
#include "platform/cef/html_reply.h"
#include "private_display.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/code_page.h"
#include "win32/window.h"

namespace {

using Clock = std::chrono::steady_clock;

// The main window as far as the print preview's road needs one.
class PreviewWindow : public IMainWindow {
 public:
  win32::HWND GetMainWindowHandle() const override { return nullptr; }
  void BindMainTab(win32::HWND) override {}
  void BindNewTab(win32::HWND) override {}
  bool AdoptNewWindowBrowser(win32::HWND) override { return false; }
  void CloseTab(win32::HWND) override {}
  void OnMainFrameError() override {}
  CefRefPtr<CefBrowser> GetCurrentBrowser() override { return nullptr; }
  void ZoomBrowser(CefRefPtr<CefBrowser>, double) override {}
  void OnPrintPreviewLoaded(CefRefPtr<CefBrowser>) override { shown = Clock::now(); }
  void OnPrintPdfFailed() override { failed = true; }

  std::optional<Clock::time_point> shown;
  bool failed = false;
};

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Ten A4 pages of a statement: 45 rows each.
std::string Statement() {
  std::string html = "<title>Statement</title><style>table{page-break-after:always;font:9pt sans-serif}</style>";
  for (int page = 0; page < 10; ++page) {
    html += "<table>";
    for (int row = 0; row < 45; ++row) {
      html += "<tr><td>2026-12-" + std::to_string(row % 28 + 1) + "</td><td>transfer " + std::to_string(page) + "-" +
              std::to_string(row) + "</td><td>1,234.56 CNY</td><td>balance 98,765.43</td></tr>";
    }
    html += "</table>";
  }
  return html;
}

PreviewWindow* g_window = nullptr;
CefRefPtr<CCefBrowserEventHandler> g_handler;
CefRefPtr<CefBrowser> g_viewer;

void BM_PrintToPdfToPreviewShown(benchmark::State& state) {
  const std::filesystem::path pdf = win32::NativePath(g_handler->PdfPath());
  double toPdf = 0;
  for (auto _ : state) {
    std::error_code error;
    std::filesystem::remove(pdf, error);
    g_window->shown.reset();
    const auto start = Clock::now();
    std::optional<Clock::time_point> written;
    g_handler->StartPrintToPDF(g_viewer, CefPdfPrintSettings(), true);
    const bool shown = WaitUntil([&] {
      if (!written && std::filesystem::exists(pdf)) written = Clock::now();
      return g_window->shown.has_value() || g_window->failed;
    });
    if (!shown || g_window->failed || !written) {
      state.SkipWithError("no preview");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(*g_window->shown - start).count());
    toPdf += std::chrono::duration<double, std::milli>(*written - start).count();
  }
  state.counters["to_pdf_ms"] = toPdf / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrintToPdfToPreviewShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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
    testing_support::TestServer::Options options;
    options.scheme = testing_support::TestServer::Scheme::Http;
    testing_support::TestServer server(options);
    server.Set("GET", "/statement", cef_test::Html(Statement()));
    CefSettings settings;
    settings.cache_path = work.path() + "/cache";
    if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr)) return 1;
    PreviewWindow window;
    g_window = &window;
    g_handler = new CCefBrowserEventHandler(&window);
    const win32::HWND parent = win32::CreateWindowExW(0, L"preview", win32::WS_OVERLAPPEDWINDOW | win32::WS_VISIBLE, 0,
                                                      0, 1300, 700, nullptr, {});
    CefWindowInfo info;
    info.SetAsChild(parent, CefRect{0, 0, 640, 600});
    CefRefPtr<CefBrowser> source = CefBrowserHost::CreateBrowserSync(info, g_handler.get(), server.Url("/statement"),
                                                                     CefBrowserSettings(), nullptr);
    info.SetAsChild(parent, CefRect{650, 0, 640, 600});
    g_viewer = CefBrowserHost::CreateBrowserSync(info, g_handler.get(), "about:blank", CefBrowserSettings(), nullptr);
    // A load starts from the loop: the page is there once its address is.
    const std::string statement = server.Url("/statement");
    if (source && g_viewer && WaitUntil([&] {
          return source->GetMainFrame()->GetURL().ToString() == statement && !source->IsLoading() &&
                 !g_viewer->IsLoading();
        })) {
      g_handler->Printing().SetSource(source);
      g_handler->Printing().SourceLoaded();
      status = bench::RunSpecifiedBenchmarks() > 0 ? 1 : 0;
    } else {
      std::fprintf(stderr, "print_preview_bench: the statement did not load\n");
    }
    if (source) source->GetHost()->CloseBrowser(true);
    if (g_viewer) g_viewer->GetHost()->CloseBrowser(true);
    g_viewer = nullptr;
    g_handler->DetachMainWindow();
    g_handler = nullptr;
    win32::DestroyWindow(parent);
    cef_shutdown();
  }
  benchmark::Shutdown();
  testing_support::LeaveSandbox();
  return status;
}
