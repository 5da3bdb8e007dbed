// The browser layer against plain WebKitGTK, on one page from a loopback
// HTTP server:
//  - BM_StartToFirstPage: wall time from starting the client program to the
//    end of its first page load (median of 10 runs, after one warm-up run
//    of each program that is not counted);
//  - BM_ProcessTreePss/<views>: PSS of the client's whole process tree
//    (client, WebKit's web and network processes, their sandbox helpers)
//    with 1 or 4 views open on the page.
// Each runs, in turn, layer_page_client and bare_webview_client (built next
// to this program) plain and "matched" (see bare_webview_client.cpp), and
// reports each one's median and the layer's ratio to each bare one.
// RIDOR_BENCH_VERBOSE=1 keeps the clients' stderr and prints each tree.
// Needs an X display: DISPLAY (the server tools/test starts), or else an
// Xvfb of its own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "bench_page.h"
#include "child_process.h"
#include "private_display.h"
#include "process_tree_pss.h"
#include "support/sandbox.h"
#include "support/test_server.h"

namespace {

constexpr int kStartRuns = 10;
constexpr int kMemoryRuns = 3;
constexpr int kLoadTimeoutMs = 60000;
// After the last load: time for the web processes' first paint and their
// late allocations to land before PSS is read.
constexpr auto kSettle = std::chrono::seconds(2);

std::string g_url;
bool g_verbose = false;

// The programs compared, run in turn in every iteration. The first is the
// layer; the ratios are its result over each of the others.
struct Client {
  const char* name;
  const char* program;
  bool matched;
};
constexpr Client kClients[] = {
    {"layer", "layer_page_client", false},
    {"bare", "bare_webview_client", false},
    {"matched", "bare_webview_client", true},
};
constexpr std::size_t kClientCount = std::size(kClients);

std::string Program(const char* name) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Starts `client` with `views` views and waits for its "loaded" report.
bool StartClient(bench::ChildProcess& child, const Client& client, int views, bool hold, std::int64_t& loadedAtNs) {
  std::vector<std::string> argv{Program(client.program), g_url, std::to_string(views), hold ? "hold" : "once"};
  if (client.matched) argv.emplace_back("matched");
  if (!child.Start(argv, !g_verbose)) return false;
  const auto line = child.ReadLine(kLoadTimeoutMs);
  long long at = 0;
  if (!line || std::sscanf(line->c_str(), "loaded %lld", &at) != 1) return false;
  loadedAtNs = at;
  return true;
}

// Milliseconds from start to the end of the first load; negative on failure.
double StartToFirstPageMs(const Client& client) {
  bench::ChildProcess child;
  std::int64_t loadedAtNs = 0;
  if (!StartClient(child, client, 1, false, loadedAtNs)) return -1;
  const double ms = static_cast<double>(loadedAtNs - child.StartedAtNs()) / 1e6;
  return child.Wait(kLoadTimeoutMs) == 0 ? ms : -1;
}

// PSS of the client's tree with `views` views loaded, in MiB; negative on
// failure. `processes` gets the size of the tree.
double TreePssMiB(const Client& client, int views, int& processes) {
  bench::ChildProcess child;
  std::int64_t loadedAtNs = 0;
  if (!StartClient(child, client, views, true, loadedAtNs)) return -1;
  std::this_thread::sleep_for(kSettle);
  const bench::TreePss pss = bench::ProcessTreePss(child.Pid());
  if (g_verbose) {
    std::string parts;
    for (const std::string& part : pss.parts) parts += " " + part;
    std::fprintf(stderr, "%s x%d: %lld KiB:%s\n", client.name, views, static_cast<long long>(pss.kib), parts.c_str());
  }
  processes = pss.processes;
  if (child.Wait(kLoadTimeoutMs) != 0 || !pss.complete) return -1;
  return static_cast<double>(pss.kib) / 1024;
}

// Runs `measure(client)` for every client in each iteration and reports
// the medians as "<name>_<unit>" and the layer's over each other's as
// "ratio_<name>".
template <typename Measure>
void Compare(benchmark::State& state, const char* unit, const Measure& measure) {
  std::vector<double> results[kClientCount];
  for (auto _ : state) {
    for (std::size_t i = 0; i < kClientCount; ++i) {
      const double value = measure(kClients[i]);
      if (value < 0) {
        state.SkipWithError((std::string(kClients[i].name) + " failed; rerun with RIDOR_BENCH_VERBOSE=1").c_str());
        return;
      }
      results[i].push_back(value);
    }
    // Used only where the benchmark asks for manual time (milliseconds).
    state.SetIterationTime(results[0].back() / 1000);
  }
  const double layer = Median(results[0]);
  state.counters[std::string(kClients[0].name) + "_" + unit] = layer;
  for (std::size_t i = 1; i < kClientCount; ++i) {
    const double other = Median(results[i]);
    state.counters[std::string(kClients[i].name) + "_" + unit] = other;
    state.counters[std::string("ratio_") + kClients[i].name] = layer / other;
  }
}

void BM_StartToFirstPage(benchmark::State& state) {
  // One warm-up start of each, not counted: the first start after a build
  // reads the libraries from disk.
  for (const Client& client : kClients) StartToFirstPageMs(client);
  Compare(state, "ms", [](const Client& client) { return StartToFirstPageMs(client); });
}
BENCHMARK(BM_StartToFirstPage)->UseManualTime()->Iterations(kStartRuns)->Unit(benchmark::kMillisecond);

void BM_ProcessTreePss(benchmark::State& state) {
  const int views = static_cast<int>(state.range(0));
  int processes[kClientCount] = {};
  Compare(state, "MiB", [&](const Client& client) { return TreePssMiB(client, views, processes[&client - kClients]); });
  for (std::size_t i = 0; i < kClientCount; ++i) {
    state.counters[std::string(kClients[i].name) + "_procs"] = processes[i];
  }
}
BENCHMARK(BM_ProcessTreePss)->Arg(1)->Arg(4)->Iterations(kMemoryRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  testing_support::EnterSandbox();
  // No session bus and no accessibility bridge for either client: a bus
  // autolaunched on the display would outlive the sandbox folder.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + testing_support::SandboxRoot() + "/no-session-bus").c_str(), 1);
  g_verbose = std::getenv("RIDOR_BENCH_VERBOSE") != nullptr;
  int rc = 0;
  {
    bench::PrivateDisplay display;
    testing_support::TestServer server(testing_support::TestServer::Options{testing_support::TestServer::Scheme::Http});
    server.Set("GET", "/page.html", {.contentType = "text/html", .body = bench::BenchPageHtml()});
    g_url = server.Url("/page.html");
    if (!display.Ready()) {
      std::fprintf(stderr, "no X display: set DISPLAY or install Xvfb\n");
      rc = 1;
    } else {
      benchmark::Initialize(&argc, argv);
      if (bench::RunSpecifiedBenchmarks() > 0) rc = 1;
      benchmark::Shutdown();
    }
  }
  testing_support::LeaveSandbox();
  return rc;
}
