// Warm page load of a 40-file front end (a page, 26 scripts, 13 style
// sheets, none cacheable): served by a resource-manager provider through the
// layer's proxy, against the same files from a plain loopback HTTPS server
// that WebKit reaches directly (the tests' TestServer). The two loads
// alternate; the counters are each one's median and "ratio" the proxy's over
// the direct server's (goal: within 1.2). Needs an X display (run it under
// Xvfb, as the gui tests do).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_main.h"
#include "cef/cef_app.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_client.h"
#include "cef/browser/cef_frame.h"
#include "cef/request/cef_intercept.h"
#include "cef/request/cef_resource_manager.h"
#include "cef/request/cef_stream_resource_handler.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/window.h"

namespace {

using testing_support::TestServer;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class BenchClient : public CefClient, public CefLoadHandler, public CefRequestHandler {
 public:
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override {
    ++loadEnds;
    lastEnded = frame->GetURL().ToString();
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode, const CefString& errorText,
                   const CefString& failedUrl) override {
    ++loadErrors;
    lastError = failedUrl.ToString() + ": " + errorText.ToString();
  }
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override {
    return manager->OnBeforeResourceLoad(browser, frame, request, callback);
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    return manager->GetResourceHandler(browser, frame, request);
  }

  CefRefPtr<CefResourceManager> manager{new CefResourceManager()};
  int loadEnds = 0;
  int loadErrors = 0;
  std::string lastEnded;
  std::string lastError;
  IMPLEMENT_REFCOUNTING(BenchClient);
};

struct File {
  std::string path;
  std::string body;
  std::string type;
};

std::vector<File> FrontEnd() {
  std::vector<File> files;
  std::string page = "<!doctype html><title>bench</title>";
  for (int i = 0; i < 13; ++i) {
    const std::string name = "css/s" + std::to_string(i) + ".css";
    page += "<link rel='stylesheet' href='" + name + "'>";
    files.push_back({name, ".c" + std::to_string(i) + "{color:#123}" + std::string(2000, ' '), "text/css"});
  }
  for (int i = 0; i < 26; ++i) {
    const std::string name = "js/m" + std::to_string(i) + ".js";
    page += "<script src='" + name + "'></script>";
    files.push_back({name, "window.m" + std::to_string(i) + "=" + std::to_string(i) + ";/*" + std::string(4000, 'x') +
                               "*/",
                     "text/javascript"});
  }
  page += "<p>front end</p>";
  files.insert(files.begin(), {"index.html", page, "text/html"});
  return files;
}

// One file, not to be cached, as the server answers it.
class NoStoreProvider : public CefResourceManager::Provider {
 public:
  explicit NoStoreProvider(File file) : file_(std::move(file)) {}
  bool OnRequest(CefResourceManager::RequestPtr request) override {
    if (request->url() != "https://front.example.test/" + file_.path) return false;
    request->Continue(new CefStreamResourceHandler(200, "OK", file_.type, {{"Cache-Control", "no-store"}},
                                                   CefStreamReader::CreateForData(file_.body.data(),
                                                                                  file_.body.size())));
    return true;
  }

 private:
  const File file_;
};

bool Pump(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Loads `url` and waits for its end: its time, or -1 when it failed.
double TimeLoad(CefRefPtr<CefBrowser> browser, BenchClient& client, const std::string& url) {
  const int before = client.loadEnds;
  const auto start = std::chrono::steady_clock::now();
  browser->GetMainFrame()->LoadURL(url);
  const auto ended = [&] { return client.loadEnds > before && client.lastEnded == url; };
  if (!Pump([&] { return ended() || client.loadErrors > 0; })) {
    client.lastError = url + ": no load end within 20 s";
    return -1;
  }
  if (client.loadErrors > 0) return -1;
  return Seconds(std::chrono::steady_clock::now() - start);
}

// The untimed first load of `url`: connections, TLS sessions and the
// certificate's trust are in place afterwards. The first load of a server
// whose certificate comes from an added CA fails its TLS check and is
// loaded again by the layer; that first attempt may be reported as a
// cancelled load before the retry ends, so only the end counts here.
bool WarmUp(CefRefPtr<CefBrowser> browser, BenchClient& client, const std::string& url) {
  const int before = client.loadEnds;
  browser->GetMainFrame()->LoadURL(url);
  const bool ended = Pump([&] { return client.loadEnds > before && client.lastEnded == url; });
  if (!ended) client.lastError = url + ": no load end within 20 s (" + client.lastError + ")";
  client.loadErrors = 0;
  return ended;
}

void BM_FrontEndProviderVsDirectServer(benchmark::State& state) {
  const std::vector<File> files = FrontEnd();
  TestServer server;
  cef_add_trusted_ca_file(server.CaFile());
  CefRefPtr<BenchClient> client(new BenchClient());
  for (const File& file : files) {
    TestServer::Reply reply;
    reply.contentType = file.type;
    reply.body = file.body;
    reply.headers = {{"Cache-Control", "no-store"}};
    server.Set("GET", "/" + file.path, reply);
    client->manager->AddProvider(new NoStoreProvider(file), 0, "");
  }
  const win32::HWND window = win32::CreateWindowExW(0, L"bench", win32::WS_OVERLAPPEDWINDOW | win32::WS_VISIBLE, 0, 0,
                                                    800, 600, nullptr, {});
  CefWindowInfo info;
  info.SetAsChild(window, CefRect{0, 0, 800, 600});
  CefRefPtr<CefBrowser> browser =
      CefBrowserHost::CreateBrowserSync(info, client.get(), "about:blank", CefBrowserSettings(), nullptr);
  // The first page must have ended before the timed loads begin: a new load
  // would cancel it, which is reported as a failed load.
  if (!Pump([&] { return client->loadEnds > 0 || client->loadErrors > 0; }) || client->loadErrors > 0) {
    state.SkipWithError("about:blank did not load");
  }
  const std::string proxied = "https://front.example.test/index.html";
  const std::string direct = server.Url("/index.html");
  if (!WarmUp(browser, *client, proxied) || !WarmUp(browser, *client, direct)) {
    state.SkipWithError(("warm-up load failed: " + client->lastError).c_str());
  }
  std::vector<double> viaProxy;
  std::vector<double> plain;
  for (auto _ : state) {
    const double a = TimeLoad(browser, *client, direct);
    const double b = TimeLoad(browser, *client, proxied);
    if (a < 0 || b < 0) {
      state.SkipWithError(("load failed: " + client->lastError).c_str());
      break;
    }
    plain.push_back(a);
    viaProxy.push_back(b);
    state.SetIterationTime(b);
  }
  if (!plain.empty()) {
    state.counters["proxy_ms"] = Median(viaProxy) * 1000;
    state.counters["direct_ms"] = Median(plain) * 1000;
    state.counters["ratio"] = Median(viaProxy) / Median(plain);
  }
  browser->GetHost()->CloseBrowser(true);
  win32::DestroyWindow(window);
  Pump([] { return !g_main_context_pending(nullptr); });
}
BENCHMARK(BM_FrontEndProviderVsDirectServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  static testing_support::TempDir cache;
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + cache.path() + "/no-session-bus").c_str(), 1);
  CefSettings settings;
  settings.cache_path = cache.path() + "/cache";
  if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr) || !cef_add_intercepted_host("front.example.test")) {
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  const int failures = bench::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cef_shutdown();
  testing_support::LeaveSandbox();
  return failures > 0 ? 1 : 0;
}
