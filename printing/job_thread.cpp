#include "printing/job_thread.h"

CJobThread::CJobThread() : thread_([this] { Run(); }) {}

CJobThread::~CJobThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool CJobThread::Start(std::function<void()> job) {
  bool expected = true;
  if (!idle_.compare_exchange_strong(expected, false)) return false;
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
  }
  wake_.notify_one();
  return true;
}

void CJobThread::Run() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || job_; });
      if (!job_) return;  // stopped with nothing to do
      job.swap(job_);
    }
    job();
    job = nullptr;  // what the job held is let go before the next may start
    idle_.store(true);
  }
}
