/*
 * Routes time reads and sleeps through a swappable Clock. By default that is a real steady-clock
 * instance; tests can install a TestClock, whose time moves only through Advance. Advance wakes
 * any threads sleeping on the TestClock and then calls the global listener.
 */
#include "win32/clock.h"

#include <atomic>
#include <thread>

namespace win32 {
namespace {

class RealClock final : public Clock {
 public:
  std::chrono::milliseconds Now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void SleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
  bool IsManual() const override { return false; }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{&g_realClock};
std::mutex g_listenerMutex;
std::function<void()> g_listener;

}  // namespace

Clock& GetClock() { return *g_clock.load(std::memory_order_acquire); }

// Passing nullptr restores the real clock. The release store pairs with GetClock's acquire load.
void SetClockForTesting(Clock* clock) { g_clock.store(clock ? clock : &g_realClock, std::memory_order_release); }

void SetClockListener(std::function<void()> listener) {
  std::lock_guard lock(g_listenerMutex);
  g_listener = std::move(listener);
}

std::chrono::milliseconds TestClock::Now() {
  std::lock_guard lock(mutex_);
  return now_;
}

void TestClock::SleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  const auto until = now_ + duration;
  moved_.wait(lock, [&] { return now_ >= until; });
}

// The lock is dropped before notifying, and the listener is copied under its own mutex and called
// outside it. A listener can therefore call SetClockListener or Now without deadlocking.
void TestClock::Advance(std::chrono::milliseconds step) {
  {
    std::lock_guard lock(mutex_);
    now_ += step;
  }
  moved_.notify_all();
  std::function<void()> listener;
  {
    std::lock_guard lock(g_listenerMutex);
    listener = g_listener;
  }
  if (listener) listener();
}

// Milliseconds since the steady clock's epoch, truncated to DWORD, so the value wraps at DWORD's
// range.
DWORD GetTickCount() { return static_cast<DWORD>(GetClock().Now().count()); }

void Sleep(DWORD milliseconds) { GetClock().SleepFor(std::chrono::milliseconds(milliseconds)); }

}  // namespace win32
