// The browser benchmarks' client on the browser layer: starts the layer as
// the client does, opens the views through CefBrowserHost and reports when
// every one has had OnLoadEnd (see bench_child.h for the protocol).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_child.h"
#include "cef/cef_app.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_client.h"
#include "win32/window.h"

namespace {

class BenchClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int httpStatusCode) override {
    if (!frame->IsMain()) return;
    if (httpStatusCode != 200) failed = true;
    ++loaded;
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode errorCode, const CefString&,
                   const CefString& failedUrl) override {
    std::fprintf(stderr, "load error %d for %s\n", errorCode, failedUrl.ToString().c_str());
    failed = true;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { ++closed; }

  int loaded = 0;
  int closed = 0;
  bool failed = false;
  IMPLEMENT_REFCOUNTING(BenchClient);
};

// Runs the main loop until `done` holds or `failed` is set.
template <typename Done>
bool RunUntil(const Done& done, const bool& failed) {
  // Work of the layer's own threads wakes nothing here: look again often.
  const guint tick = g_timeout_add(
      5, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && !failed) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  bench::ChildArgs args;
  if (!bench::ParseChildArgs(argc, argv, args)) return 2;

  CefSettings settings;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  settings.cache_path = std::string(cache ? cache : "/tmp") + "/ridor-bench-layer";
  settings.locale = "zh-CN";
  if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr)) {
    std::fprintf(stderr, "cef_initialize failed (no display?)\n");
    return 1;
  }

  // The same size as the bare client's window, as a window of the window layer.
  const int columns = args.views > 1 ? 2 : 1;
  const int rows = (args.views + 1) / 2;
  const win32::HWND window =
      win32::CreateWindowExW(0, L"bench", win32::WS_OVERLAPPEDWINDOW | win32::WS_VISIBLE, 0, 0,
                             columns * bench::kViewWidth, rows * bench::kViewHeight, nullptr, {});
  CefRefPtr<BenchClient> client(new BenchClient());
  std::vector<CefRefPtr<CefBrowser>> browsers;
  for (int i = 0; i < args.views; ++i) {
    CefWindowInfo info;
    info.SetAsChild(window, CefRect{bench::ViewX(i), bench::ViewY(i), bench::kViewWidth, bench::kViewHeight});
    browsers.push_back(CefBrowserHost::CreateBrowserSync(info, client.get(), args.url, CefBrowserSettings(), nullptr));
  }
  if (!RunUntil([&] { return client->loaded >= args.views; }, client->failed)) return 1;
  bench::ReportLoaded();

  if (args.hold) {
    bool stdinClosed = false;
    bench::OnStdinClosed(
        +[](void* flag) { *static_cast<bool*>(flag) = true; }, &stdinClosed);
    RunUntil([&] { return stdinClosed; }, client->failed);
  }
  for (auto& browser : browsers) browser->GetHost()->CloseBrowser(true);
  RunUntil([&] { return client->closed >= args.views; }, client->failed);
  browsers.clear();
  win32::DestroyWindow(window);
  cef_shutdown();
  return 0;
}
