#pragma once
// The clock behind timers, Sleep and GetTickCount. Production uses the
// monotonic clock; tests install a TestClock and move it by hand, so a time-out
// of minutes is tested in microseconds.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "win32/scalar_types.h"

namespace win32 {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::milliseconds Now() = 0;
  // Blocks the calling thread until Now() has moved on by `duration`.
  virtual void SleepFor(std::chrono::milliseconds duration) = 0;
  virtual bool IsManual() const = 0;
};

// The clock in use (the real one unless a test installed another).
Clock& GetClock();
// Installs `clock` (nullptr: the real clock again). Only while no timer runs.
void SetClockForTesting(Clock* clock);

// Called with the new time whenever a manual clock moves; the message queues
// use it to wake and fire due timers.
void SetClockListener(std::function<void()> listener);

class TestClock final : public Clock {
 public:
  std::chrono::milliseconds Now() override;
  void SleepFor(std::chrono::milliseconds duration) override;
  bool IsManual() const override { return true; }
  void Advance(std::chrono::milliseconds step);

 private:
  std::mutex mutex_;
  std::condition_variable moved_;
  std::chrono::milliseconds now_{1000};
};

DWORD GetTickCount();
void Sleep(DWORD milliseconds);

}  // namespace win32
