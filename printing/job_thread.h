#pragma once
// The worker of a print window: one thread that runs the window's jobs one
// at a time. A start while a job runs is refused, so a second press of the
// print button does nothing.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CJobThread {
 public:
  CJobThread();
  // Waits for a running job to end (a job ends on its own: the print
  // server's calls have their time-outs), then ends the thread.
  ~CJobThread();
  CJobThread(const CJobThread&) = delete;
  CJobThread& operator=(const CJobThread&) = delete;

  // Any thread. Hands `job` to the worker; false, with nothing started, when
  // a job is still running. The job must not throw.
  bool Start(std::function<void()> job);
  bool Idle() const { return idle_.load(); }

 private:
  void Run();

  std::mutex mutex_;  // guards job_ and stop_
  std::condition_variable wake_;
  std::function<void()> job_;
  bool stop_ = false;
  std::atomic<bool> idle_{true};
  std::thread thread_;
};
