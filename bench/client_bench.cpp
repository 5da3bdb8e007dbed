// The whole client against a bare WebKitGTK program with matched settings
// (software drawing and the web process sandbox, see bare_webview_client.cpp),
// both on the demo front end served from loopback, in alternating runs:
//  - BM_ClientStartToFirstPage: from starting the program to the end of its
//    first page load (median of 20 runs, after one uncounted warm-up each: a
//    run of ten moved by 0.03 in its ratio from one run to the next);
//  - BM_ClientProcessTreePss: PSS of the program's whole process tree 2 s
//    after that load (median of 3).
// The end of the load is seen the same way for both: the served index.html
// gets a script that, on the window's load event, requests /loaded from the
// server, which notes the time. The bare program's copy of the page carries
// a script object giving the client's answers to the page's calls, so that
// both show the same page. Counters: each program's median (`client_*`,
// `bare_*`) and `ratio` (client / bare; goals <= 1.1 for the start, <= 1.0
// for PSS). RIDOR_BENCH_VERBOSE=1 keeps the programs' stderr and prints each
// tree; RIDOR_BENCH_SMAPS_DIR=<folder> keeps each measured process's smaps
// there (bench/smaps_compare.py compares them per mapping). Needs an X
// display: DISPLAY, or else an Xvfb of its own.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "child_process.h"
#include "private_display.h"
#include "process_tree_pss.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

constexpr int kStartRuns = 20;
constexpr int kMemoryRuns = 3;
constexpr auto kLoadTimeout = std::chrono::seconds(60);
constexpr auto kSettle = std::chrono::seconds(2);
// The bare program's view gets the size of the client's page area: the
// client's main window at its default size (1202 x 802) less its one-pixel
// frame. A page's backing store and the X server's image of it grow with
// the area, so a smaller anchor view would count less memory than the same
// page costs the client.
constexpr char kClientViewSize[] = "1200x800";

bool g_verbose = false;
std::string g_url;
std::string g_bareUrl;
std::string g_clientFolder;
std::atomic<std::int64_t> g_loadedAtNs{0};
// RIDOR_BENCH_SMAPS_DIR: each measured tree's smaps are copied there too.
std::string g_smapsFolder;
int g_memoryRun = 0;

std::string BareProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bare_webview_client").string();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One run of a program: started, its first page seen loaded, then (for the
// memory figure) left to settle and measured, and ended.
struct Run {
  double startMs = -1;
  double pssMiB = -1;
};

Run RunOnce(bool client, bool measureMemory) {
  bench::ChildProcess child;
  g_loadedAtNs.store(0);
  const std::vector<std::string> argv =
      client ? std::vector<std::string>{g_clientFolder + "/ridor-client"}
             : std::vector<std::string>{BareProgram(), g_bareUrl, "1", "hold", "matched", kClientViewSize};
  Run run;
  if (!child.Start(argv, !g_verbose)) return run;
  const auto deadline = std::chrono::steady_clock::now() + kLoadTimeout;
  // A program that ends before its page loaded fails the run at once.
  while (g_loadedAtNs.load() == 0 && !child.HasExited() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (g_loadedAtNs.load() != 0) {
    run.startMs = static_cast<double>(g_loadedAtNs.load() - child.StartedAtNs()) / 1e6;
    if (measureMemory) {
      std::this_thread::sleep_for(kSettle);
      const bench::TreePss pss = bench::ProcessTreePss(child.Pid());
      if (!g_smapsFolder.empty()) {
        bench::DumpTreeSmaps(child.Pid(), g_smapsFolder,
                             std::string(client ? "client" : "bare") + std::to_string(g_memoryRun / 2));
        ++g_memoryRun;
      }
      if (g_verbose) {
        std::string parts;
        for (const std::string& part : pss.parts) parts += " " + part;
        std::fprintf(stderr, "%s: %lld KiB:%s\n", client ? "client" : "bare", static_cast<long long>(pss.kib),
                     parts.c_str());
      }
      if (pss.complete) run.pssMiB = static_cast<double>(pss.kib) / 1024;
    }
  }
  // The bare program closes when its stdin ends; the client is asked to end
  // as the desktop would at log-out.
  if (client && !child.HasExited()) kill(child.Pid(), SIGTERM);
  child.Wait(10000);
  return run;
}

template <typename Figure>
void Compare(benchmark::State& state, const char* unit, bool measureMemory, Figure figure) {
  std::vector<double> ours, bare, ratios;
  for (auto _ : state) {
    const Run a = RunOnce(true, measureMemory);
    const Run b = RunOnce(false, measureMemory);
    const double x = figure(a);
    const double y = figure(b);
    if (x < 0 || y < 0) {
      state.SkipWithError(x < 0 ? "the client's first page was not seen loaded; rerun with RIDOR_BENCH_VERBOSE=1"
                                : "the bare program failed; rerun with RIDOR_BENCH_VERBOSE=1");
      return;
    }
    ours.push_back(x);
    bare.push_back(y);
    ratios.push_back(x / y);
    state.SetIterationTime(x / 1000);
  }
  state.counters[std::string("client_") + unit] = Median(ours);
  state.counters[std::string("bare_") + unit] = Median(bare);
  state.counters["ratio"] = Median(ratios);
}

void BM_ClientStartToFirstPage(benchmark::State& state) {
  RunOnce(true, false);
  RunOnce(false, false);
  Compare(state, "ms", false, [](const Run& run) { return run.startMs; });
}
BENCHMARK(BM_ClientStartToFirstPage)->UseManualTime()->Iterations(kStartRuns)->Unit(benchmark::kMillisecond);

void BM_ClientProcessTreePss(benchmark::State& state) {
  Compare(state, "MiB", true, [](const Run& run) { return run.pssMiB; });
}
BENCHMARK(BM_ClientProcessTreePss)->Iterations(kMemoryRuns)->Unit(benchmark::kMillisecond);

// The client's answers to the demo page's calls, as a page script: the
// same result objects (retval, errorcode, errormsg) with texts of the same
// length as the client's on this machine.
constexpr char kBridgeStandIn[] = R"(<script>
var QnApp = (function () {
  function result(retval, code, message) { return {retval: retval, errorcode: code || '', errormsg: message || ''}; }
  return {
    GetVersion: function () { return result('1.0.0.1'); },
    GetOSVersion: function () { return result({OSVerInfo: 'Windows 10', OSVerNum: '10.0.19045', is64bit: '1'}); },
    GetClientSN: function () { return result('062D216EE39B9C547D81473855A16B73C7069AEF'); },
    GetURLProtocolInfo: function () { return result('', 'E:1001', 'URLProtocolInfo is Null'); },
    HMAC: function () { return result('EA4BA8B6DEDED68746402ED4CA04248D30BC9C87'); },
    ShowMainPage: function () {}
  };
}());
</script>
)";

// The demo's files, index.html with the load report added before its end,
// and the bare program's copy of it (/bare.html).
bool ServeDemo(testing_support::TestServer& server) {
  for (const auto& entry : std::filesystem::directory_iterator(RIDOR_DEMO_DIR)) {
    const std::string name = entry.path().filename().string();
    std::string body = testing_support::ReadFile(entry.path().string());
    const std::string ext = entry.path().extension().string();
    if (name == "index.html") {
      const std::size_t end = body.rfind("</body>");
      body.insert(end == std::string::npos ? body.size() : end,
                  "<script>addEventListener('load', () => fetch('/loaded'));</script>\n");
    }
    testing_support::TestServer::Reply reply;
    reply.contentType = ext == ".html" ? "text/html" : ext == ".css" ? "text/css" : "application/javascript";
    reply.body = body;
    server.Set("GET", "/" + name, reply);
    if (name == "index.html") {
      // The bare program's copy: a script object answering the page's six
      // calls as the client does, ahead of the page's own script, so that
      // both programs lay out and draw the same table. Without it the bare
      // program drew "script bridge not available" and an empty table.
      const std::size_t script = body.find("<script src=\"demo.js\">");
      if (script == std::string::npos) return false;
      reply.body = body.insert(script, kBridgeStandIn);
      server.Set("GET", "/bare.html", reply);
    }
  }
  server.SetHandler("GET", "/loaded", [](const httplib::Request&, httplib::Response& response) {
    std::int64_t expected = 0;
    g_loadedAtNs.compare_exchange_strong(expected, bench::MonotonicNs());
    response.set_content("", "text/plain");
  });
  return true;
}

// The client's folder as installed: the executable, its render-process
// library, and the shipped Set.ini naming the local front end.
bool MakeClientFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::copy_file(RIDOR_CLIENT_PATH, folder + "/ridor-client", error);
  if (error) return false;
  std::filesystem::copy(std::filesystem::path(RIDOR_CLIENT_PATH).parent_path() / "render-process",
                        folder + "/render-process", std::filesystem::copy_options::recursive, error);
  if (error) return false;
  testing_support::WriteFile(folder + "/Set.ini", "[MainSite]\r\nUrl=" + g_url + "\r\n[Test]\r\nTimeout=100\r\n");
  const std::string install =
      std::string(RIDOR_INSTALL_SHIPPED_SETTINGS) + " " + RIDOR_SHIPPED_SETTINGS + " " + folder + "/Set.ini";
  return std::system(install.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + testing_support::SandboxRoot() + "/no-session-bus").c_str(), 1);
  g_verbose = std::getenv("RIDOR_BENCH_VERBOSE") != nullptr;
  if (const char* folder = std::getenv("RIDOR_BENCH_SMAPS_DIR")) g_smapsFolder = folder;
  benchmark::Initialize(&argc, argv);
  int rc = 1;
  {
    bench::PrivateDisplay display;
    testing_support::TestServer server(testing_support::TestServer::Options{testing_support::TestServer::Scheme::Http});
    const bool served = ServeDemo(server);
    g_url = server.Url("/index.html");
    g_bareUrl = server.Url("/bare.html");
    testing_support::TempDir folder;
    g_clientFolder = folder.path();
    if (!served) {
      std::fprintf(stderr, "the demo page has no demo.js script element\n");
    } else if (!display.Ready()) {
      std::fprintf(stderr, "no X display: set DISPLAY or install Xvfb\n");
    } else if (!MakeClientFolder(folder.path())) {
      std::fprintf(stderr, "the client's folder could not be made\n");
    } else {
      rc = bench::RunSpecifiedBenchmarks() > 0 ? 1 : 0;
    }
  }
  benchmark::Shutdown();
  testing_support::LeaveSandbox();
  return rc;
}
