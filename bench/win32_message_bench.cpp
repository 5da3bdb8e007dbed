// Delivery latency of a posted message and the round trip of a cross-thread
// send, between two threads that each run their own message loop; and the
// latency of a message posted to a thread that sleeps, against anchors
// measured in the same run: a plain mutex + condition-variable queue for a
// worker thread, a GLib idle source added from another thread for the GTK
// main thread.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_main.h"
#include "private_display.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

using namespace win32;

constexpr UINT kStamp = WM_APP + 1;
constexpr UINT kEcho = WM_APP + 2;
constexpr UINT kStop = WM_APP + 3;

std::atomic<std::int64_t> g_deliveredAt{0};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Receiver {
 public:
  Receiver() {
    std::promise<HWND> made;
    thread_ = std::thread([&made] {
      HWND hwnd = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, [](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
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
BENCHMARK(BM_CrossThreadSendRoundTrip)->Repetitions(20)->ComputeStatistics("p99", [](const std::vector<double>& v) {
  auto sorted = v;
  std::sort(sorted.begin(), sorted.end());
  return sorted[static_cast<std::size_t>(0.99 * static_cast<double>(sorted.size() - 1))];
});

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The anchor: the least a queue between two threads can do. The receiver
// blocks on a condition variable when its deque is empty; each item is the
// time it was posted at, and the receiver stamps its delivery.
class PlainQueueReceiver {
 public:
  PlainQueueReceiver()
      : thread_([this] {
          std::unique_lock lock(mutex_);
          for (;;) {
            cv_.wait(lock, [this] { return !items_.empty(); });
            const std::int64_t item = items_.front();
            items_.pop_front();
            if (item < 0) return;
            lock.unlock();
            g_deliveredAt.store(NowNs(), std::memory_order_release);
            lock.lock();
          }
        }) {}
  ~PlainQueueReceiver() {
    Post(-1);
    thread_.join();
  }
  void Post(std::int64_t item) {
    {
      std::lock_guard lock(mutex_);
      items_.push_back(item);
    }
    cv_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::int64_t> items_;
  std::thread thread_;
};

// Sleeps `pause` (so the receiver has blocked), posts and busy-waits for the
// delivery stamp; the post-to-delivery time in microseconds.
template <typename PostFn>
double PostAfterPauseUs(std::chrono::microseconds pause, PostFn&& post) {
  std::this_thread::sleep_for(pause);
  g_deliveredAt.store(0, std::memory_order_relaxed);
  const std::int64_t sent = NowNs();
  post(sent);
  std::int64_t at;
  while ((at = g_deliveredAt.load(std::memory_order_acquire)) == 0) {
  }
  return static_cast<double>(at - sent) / 1e3;
}

// A worker thread that has gone to sleep (200 us pause): our queue and the
// plain queue in turn, each iteration one post to each. Counters: the medians
// of each (`ours_us`, `plain_us`) and the median of the pairwise ratios
// (`ratio`, goal <= 1.0).
void BM_PostToSleepingWorker(benchmark::State& state) {
  Receiver ours;
  PlainQueueReceiver plain;
  const auto pause = std::chrono::microseconds(state.range(0));
  std::vector<double> oursUs, plainUs, ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    // Which goes first alternates, so that neither always follows the other.
    const auto postOurs = [&](std::int64_t) { PostMessageW(ours.Handle(), kStamp, 0, 0); };
    const auto postPlain = [&](std::int64_t sent) { plain.Post(sent); };
    double a, b;
    if (oursFirst) {
      a = PostAfterPauseUs(pause, postOurs);
      b = PostAfterPauseUs(pause, postPlain);
    } else {
      b = PostAfterPauseUs(pause, postPlain);
      a = PostAfterPauseUs(pause, postOurs);
    }
    oursFirst = !oursFirst;
    oursUs.push_back(a);
    plainUs.push_back(b);
    ratios.push_back(a / b);
  }
  state.counters["ours_us"] = Median(oursUs);
  state.counters["plain_us"] = Median(plainUs);
  state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_PostToSleepingWorker)->Arg(200)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The GTK main thread, blocked in its main loop, woken by a post from a
// worker: our queue (the path the UI's posted messages take) against a GLib
// idle source added from the worker, in turn. The benchmark's own thread is
// the main thread; a poster thread waits for its cue, pauses, posts.
class MainThreadPoster {
 public:
  MainThreadPoster()
      : thread_([this] {
          for (;;) {
            int job;
            while ((job = job_.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
            job_.store(0, std::memory_order_relaxed);
            if (job < 0) return;
            std::this_thread::sleep_for(pause_);
            sentAt_.store(NowNs(), std::memory_order_release);
            if (job == 1) {
              PostMessageW(hwnd_, kStamp, 0, 0);
            } else {
              g_idle_add_full(
                  G_PRIORITY_DEFAULT,
                  [](gpointer) -> gboolean {
                    g_deliveredAt.store(NowNs(), std::memory_order_release);
                    return G_SOURCE_REMOVE;
                  },
                  nullptr, nullptr);
            }
          }
        }) {}
  ~MainThreadPoster() {
    job_.store(-1, std::memory_order_release);
    thread_.join();
  }
  // Main thread: has the poster post (1: our queue, 2: GLib idle source) and
  // runs the main loop until the delivery; the latency in microseconds.
  double Measure(HWND hwnd, std::chrono::microseconds pause, int job) {
    hwnd_ = hwnd;
    pause_ = pause;
    g_deliveredAt.store(0, std::memory_order_relaxed);
    job_.store(job, std::memory_order_release);
    std::int64_t at;
    while ((at = g_deliveredAt.load(std::memory_order_acquire)) == 0) g_main_context_iteration(nullptr, TRUE);
    // The stamp was stored before the post, the delivery after it.
    return static_cast<double>(at - sentAt_.load(std::memory_order_acquire)) / 1e3;
  }

 private:
  std::atomic<int> job_{0};
  std::atomic<std::int64_t> sentAt_{0};
  HWND hwnd_ = nullptr;
  std::chrono::microseconds pause_{0};
  std::thread thread_;
};

void BM_PostToSleepingMainThread(benchmark::State& state) {
  static bench::PrivateDisplay display;
  if (!display.Ready()) {
    state.SkipWithError("no X display for the GTK main thread: set DISPLAY or install Xvfb");
    return;
  }
  InitMainThread();
  HWND hwnd = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == kStamp) g_deliveredAt.store(NowNs(), std::memory_order_release);
    return 0;
  });
  // Whatever GTK queued at start-up is served before the first measurement.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  const auto pause = std::chrono::microseconds(state.range(0));
  std::vector<double> oursUs, glibUs, ratios;
  {
    MainThreadPoster poster;
    bool oursFirst = true;
    for (auto _ : state) {
      double a, b;
      if (oursFirst) {
        a = poster.Measure(hwnd, pause, 1);
        b = poster.Measure(hwnd, pause, 2);
      } else {
        b = poster.Measure(hwnd, pause, 2);
        a = poster.Measure(hwnd, pause, 1);
      }
      oursFirst = !oursFirst;
      oursUs.push_back(a);
      glibUs.push_back(b);
      ratios.push_back(a / b);
    }
  }
  DestroyWindow(hwnd);
  state.counters["ours_us"] = Median(oursUs);
  state.counters["glib_idle_us"] = Median(glibUs);
  state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_PostToSleepingMainThread)->Arg(200)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
