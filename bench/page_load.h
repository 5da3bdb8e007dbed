#pragma once
// Timing page loads through the browser layer against a direct loopback
// server, as the front-end and the package benchmarks both do: a client that
// counts load ends and errors and serves requests from a resource manager, a
// browser in a window of its own, and the alternating timed loads. Needs an X
// display and an initialised browser layer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cef/browser/cef_client.h"
#include "cef/request/cef_resource_manager.h"
#include "median.h"

namespace bench {

double Seconds(std::chrono::steady_clock::duration d);

// One file of the 40-file front end, with its content type.
struct FrontEndFile {
  std::string path;
  std::string body;
  std::string type;
};
// A page ("index.html", first), 13 style sheets and 26 scripts, each a few
// kilobytes, paths relative to the page.
std::vector<FrontEndFile> FrontEnd();

class LoadClient : public CefClient, public CefLoadHandler, public CefRequestHandler {
 public:
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override;
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode, const CefString& errorText,
                   const CefString& failedUrl) override;
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override;
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;

  CefRefPtr<CefResourceManager> manager{new CefResourceManager()};
  int loadEnds = 0;
  int loadErrors = 0;
  std::string lastEnded;
  std::string lastError;
  IMPLEMENT_REFCOUNTING(LoadClient);
};

// Serves the main loop until `done`: false when 20 s passed first.
bool Pump(const std::function<bool()>& done);

// Loads `ours` and `direct` in turn in one browser of `client`, after an
// untimed warm-up of each; the iteration's time is that of `ours`. Sets the
// counters `oursCounter` and "direct_ms" (medians, in ms) and "ratio" (ours
// over direct), or skips `state` with the error. The browser is closed at
// the end.
void CompareLoads(benchmark::State& state, LoadClient& client, const std::string& ours, const std::string& direct,
                  const char* oursCounter);

// A whole main for these benchmarks: in the tests' sandbox, the browser
// layer started with a cache of its own and no session bus; `afterStart`
// runs once the layer is up. 1 when the layer does not start, `afterStart`
// answers false or a benchmark failed, else 0.
int RunWithBrowserLayer(int argc, char** argv, const std::function<bool()>& afterStart);

}  // namespace bench
