// Warm page load of a 40-file front end (a page, 26 scripts, 13 style
// sheets, none cacheable): served by a resource-manager provider through the
// layer's proxy, against the same files from a plain loopback HTTPS server
// that WebKit reaches directly (the tests' TestServer). The two loads
// alternate; the counters are each one's median and "ratio" the proxy's over
// the direct server's (goal: within 1.2). Needs an X display (run it under
// Xvfb, as the gui tests do).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "page_load.h"
#include "cef/cef_app.h"
#include "cef/request/cef_intercept.h"
#include "cef/request/cef_resource_manager.h"
#include "cef/request/cef_stream_resource_handler.h"
#include "support/test_server.h"

namespace {

using testing_support::TestServer;

// One file, not to be cached, as the server answers it.
class NoStoreProvider : public CefResourceManager::Provider {
 public:
  explicit NoStoreProvider(bench::FrontEndFile file) : file_(std::move(file)) {}
  bool OnRequest(CefResourceManager::RequestPtr request) override {
    if (request->url() != "https://front.example.test/" + file_.path) return false;
    request->Continue(
        new CefStreamResourceHandler(200, "OK", file_.type, {{"Cache-Control", "no-store"}},
                                     CefStreamReader::CreateForData(file_.body.data(), file_.body.size())));
    return true;
  }

 private:
  const bench::FrontEndFile file_;
};

void BM_FrontEndProviderVsDirectServer(benchmark::State& state) {
  const std::vector<bench::FrontEndFile> files = bench::FrontEnd();
  TestServer server;
  cef_add_trusted_ca_file(server.CaFile());
  CefRefPtr<bench::LoadClient> client(new bench::LoadClient());
  for (const bench::FrontEndFile& file : files) {
    TestServer::Reply reply;
    reply.contentType = file.type;
    reply.body = file.body;
    reply.headers = {{"Cache-Control", "no-store"}};
    server.Set("GET", "/" + file.path, reply);
    client->manager->AddProvider(new NoStoreProvider(file), 0, "");
  }
  bench::CompareLoads(state, *client, "https://front.example.test/index.html", server.Url("/index.html"), "proxy_ms");
}
BENCHMARK(BM_FrontEndProviderVsDirectServer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithBrowserLayer(argc, argv, [] { return cef_add_intercepted_host("front.example.test"); });
}
