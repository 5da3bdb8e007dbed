// Delivery latency of a posted message and the round trip of a cross-thread
// send, between two threads that each run their own message loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

using namespace win32;

constexpr UINT kStamp = WM_APP + 1;
constexpr UINT kEcho = WM_APP + 2;
constexpr UINT kStop = WM_APP + 3;

std::atomic<std::int64_t> g_deliveredAt{0};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Receiver {
 public:
  Receiver() {
    std::promise<HWND> made;
    thread_ = std::thread([&made] {
      HWND hwnd = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  [](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
                                    if (m == kStamp) g_deliveredAt.store(NowNs(), std::memory_order_release);
                                    if (m == kStop) PostQuitMessage(0);
                                    return m == kEcho ? static_cast<LRESULT>(w) : 0;
                                  });
      made.set_value(hwnd);
      RunMessageLoop();
      DestroyWindow(hwnd);
    });
    hwnd_ = made.get_future().get();
  }
  ~Receiver() {
    PostMessageW(hwnd_, kStop, 0, 0);
    thread_.join();
  }
  HWND Handle() const { return hwnd_; }

 private:
  std::thread thread_;
  HWND hwnd_;
};

// Argument: microseconds the poster waits before each post. 0 measures a
// burst (the receiver still watches for work when the next post comes); 200
// lets the receiver block first, so the cost of waking it is included.
void BM_PostedMessageLatency(benchmark::State& state) {
  Receiver receiver;
  const auto pause = std::chrono::microseconds(state.range(0));
  for (auto _ : state) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    g_deliveredAt.store(0, std::memory_order_relaxed);
    const std::int64_t sent = NowNs();
    PostMessageW(receiver.Handle(), kStamp, 0, 0);
    std::int64_t at;
    while ((at = g_deliveredAt.load(std::memory_order_acquire)) == 0) {
    }
    state.SetIterationTime(static_cast<double>(at - sent) * 1e-9);
  }
}
BENCHMARK(BM_PostedMessageLatency)
    ->Arg(0)
    ->Arg(200)
    ->UseManualTime()
    ->Repetitions(20)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) {
      auto sorted = v;
      std::sort(sorted.begin(), sorted.end());
      return sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
    });

void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
  Receiver receiver;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SendMessageW(receiver.Handle(), kEcho, 1, 0));
  }
}
BENCHMARK(BM_CrossThreadSendRoundTrip)
    ->Repetitions(20)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) {
      auto sorted = v;
      std::sort(sorted.begin(), sorted.end());
      return sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
    });

}  // namespace

BENCHMARK_MAIN();
