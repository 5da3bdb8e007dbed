/*
 * Times page loads in a browser-layer browser by driving the main loop until load callbacks
 * arrive. LoadClient counts load ends and errors and hands request handling to its resource
 * manager, and the timing helpers read those counters and reset `loadErrors` between phases.
 * CompareLoads follows a fixed order: first the about:blank page must end, then each URL gets an
 * untimed warm-up, then both URLs are loaded in turn on every iteration, and finally the browser
 * is closed and the loop drained. RunWithBrowserLayer starts the layer before the benchmarks run
 * and shuts it down after them.
 */
#include "page_load.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "bench_main.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_frame.h"
#include "cef/cef_app.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "win32/window.h"

namespace bench {

namespace {

// Loads `url` and waits for its end: its time, or -1 when it failed.
double TimeLoad(CefRefPtr<CefBrowser> browser, LoadClient& client, const std::string& url) {
  // The end counter is captured before LoadURL, so only an end that arrives after this call
  // counts.
  const int before = client.loadEnds;
  const auto start = std::chrono::steady_clock::now();
  browser->GetMainFrame()->LoadURL(url);
  // `url` must be spelled exactly as the frame reports it, or this never matches and the wait runs
  // until the 20 s deadline.
  const auto ended = [&] { return client.loadEnds > before && client.lastEnded == url; };
  // Any error stops the wait early, including one left over from an earlier load, because only
  // WarmUp resets the counter.
  if (!Pump([&] { return ended() || client.loadErrors > 0; })) {
    client.lastError = url + ": no load end within 20 s";
    return -1;
  }
  // Even a load that ended returns -1 when an error was reported alongside it.
  if (client.loadErrors > 0) return -1;
  return Seconds(std::chrono::steady_clock::now() - start);
}

// The untimed first load of `url`: connections, TLS sessions and the
// certificate's trust are in place afterwards. The first load of a server
// whose certificate comes from an added CA fails its TLS check and is
// loaded again by the layer; that first attempt may be reported as a
// cancelled load before the retry ends, so only the end counts here.
bool WarmUp(CefRefPtr<CefBrowser> browser, LoadClient& client, const std::string& url) {
  const int before = client.loadEnds;
  browser->GetMainFrame()->LoadURL(url);
  const bool ended = Pump([&] { return client.loadEnds > before && client.lastEnded == url; });
  if (!ended) {
    client.lastError =
        url + ": no load end within 20 s (last ended: " + client.lastEnded + "; " + client.lastError + ")";
  }
  // The cancelled first TLS attempt may have counted as an error; clearing the counter keeps it
  // from failing the first timed load.
  client.loadErrors = 0;
  return ended;
}

}  // namespace

// For example, 1500 ms becomes 1.5.
double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// 1 page plus 13 style sheets plus 26 scripts gives 40 files.
std::vector<FrontEndFile> FrontEnd() {
  std::vector<FrontEndFile> files;
  std::string page = "<!doctype html><title>bench</title>";
  for (int i = 0; i < 13; ++i) {
    const std::string name = "css/s" + std::to_string(i) + ".css";
    page += "<link rel='stylesheet' href='" + name + "'>";
    files.push_back({name, ".c" + std::to_string(i) + "{color:#123}" + std::string(2000, ' '), "text/css"});
  }
  for (int i = 0; i < 26; ++i) {
    const std::string name = "js/m" + std::to_string(i) + ".js";
    page += "<script src='" + name + "'></script>";
    files.push_back({name,
                     "window.m" + std::to_string(i) + "=" + std::to_string(i) + ";/*" + std::string(4000, 'x') + "*/",
                     "text/javascript"});
  }
  page += "<p>front end</p>";
  // The page goes in only after both loops have run, because its text has to hold every link and
  // script tag, and it is placed first.
  files.insert(files.begin(), {"index.html", page, "text/html"});
  return files;
}

// Counts the end of every frame, not only the main one; lastEnded holds the URL of whichever frame
// ended last, which is why the waits also compare it with the loaded URL.
void LoadClient::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) {
  ++loadEnds;
  lastEnded = frame->GetURL().ToString();
}

void LoadClient::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode, const CefString& errorText,
                             const CefString& failedUrl) {
  ++loadErrors;
  lastError = failedUrl.ToString() + ": " + errorText.ToString();
}

CefRequestHandler::ReturnValue LoadClient::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                                CefRefPtr<CefFrame> frame,
                                                                CefRefPtr<CefRequest> request,
                                                                CefRefPtr<CefRequestCallback> callback) {
  // Requests are served by whatever providers were added to `manager`.
  return manager->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> LoadClient::GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                             CefRefPtr<CefRequest> request) {
  return manager->GetResourceHandler(browser, frame, request);
}

bool Pump(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration does not block, so `done` is checked again after each pass, even when no
    // events are pending.
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

void CompareLoads(benchmark::State& state, LoadClient& client, const std::string& ours, const std::string& direct,
                  const char* oursCounter) {
  const win32::HWND window =
      win32::CreateWindowExW(0, L"bench", win32::WS_OVERLAPPEDWINDOW | win32::WS_VISIBLE, 0, 0, 800, 600, nullptr, {});
  CefWindowInfo info;
  info.SetAsChild(window, CefRect{0, 0, 800, 600});
  CefRefPtr<CefBrowser> browser =
      CefBrowserHost::CreateBrowserSync(info, &client, "about:blank", CefBrowserSettings(), nullptr);
  // The first page must have ended before the timed loads begin: a new load
  // would cancel it, which is reported as a failed load.
  if (!Pump([&] { return client.loadEnds > 0 || client.loadErrors > 0; }) || client.loadErrors > 0) {
    state.SkipWithError("about:blank did not load");
  }
  if (!WarmUp(browser, client, ours) || !WarmUp(browser, client, direct)) {
    state.SkipWithError(("warm-up load failed: " + client.lastError).c_str());
  }
  std::vector<double> viaOurs;
  std::vector<double> plain;
  // Each iteration loads the direct URL first and then ours, so both see the same conditions.
  for (auto _ : state) {
    const double a = TimeLoad(browser, client, direct);
    const double b = TimeLoad(browser, client, ours);
    if (a < 0 || b < 0) {
      state.SkipWithError(("load failed: " + client.lastError).c_str());
      break;
    }
    plain.push_back(a);
    viaOurs.push_back(b);
    // The benchmark's manual time is ours only; the direct time feeds the counters alone.
    state.SetIterationTime(b);
  }
  // A failure in the first iteration leaves both vectors empty, and Median is not called on them.
  if (!plain.empty()) {
    state.counters[oursCounter] = Median(viaOurs) * 1000;
    state.counters["direct_ms"] = Median(plain) * 1000;
    // For example, a 60 ms median through ours against a 40 ms direct median gives 1.5.
    state.counters["ratio"] = Median(viaOurs) / Median(plain);
  }
  browser->GetHost()->CloseBrowser(true);
  win32::DestroyWindow(window);
  // Runs the loop until no events are pending, so the close can finish before the window and the
  // client are used again.
  Pump([] { return !g_main_context_pending(nullptr); });
}

int RunWithBrowserLayer(int argc, char** argv, const std::function<bool()>& afterStart) {
  testing_support::EnterSandbox();
  // Static, so the cache folder outlives cef_shutdown and stays in place until the program exits.
  static testing_support::TempDir cache;
  setenv("NO_AT_BRIDGE", "1", 1);
  // The bus address points at a socket path inside the temp folder that nothing creates, so no
  // session bus can be reached.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + cache.path() + "/no-session-bus").c_str(), 1);
  CefSettings settings;
  settings.cache_path = cache.path() + "/cache";
  // `afterStart` runs only when initialisation succeeded.
  if (!cef_initialize(CefMainArgs(), settings, nullptr, nullptr) || !afterStart()) return 1;
  benchmark::Initialize(&argc, argv);
  const int failures = RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cef_shutdown();
  testing_support::LeaveSandbox();
  return failures > 0 ? 1 : 0;
}

}  // namespace bench
