/*
 * Runs each BeginThread body on a detached std::thread tied to a reference-counted kernel object.
 * The worker takes its own reference before it starts and drops it as its last step, so the object
 * outlives an early CloseHandle. One mutex and condition variable guard the suspended flag, the
 * finished flag and the exit code, and they wake both a suspended worker and anyone in Wait.
 */
#include "win32/thread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "win32/crash_handler.h"

namespace win32 {
namespace {

class Thread final : public KernelObject {
 public:
  Thread(std::function<DWORD()> body, bool suspended) : body_(std::move(body)), suspended_(suspended) {}

  void Start() {
    AddRef();  // held by the running thread
    std::thread([this] {
      {
        std::unique_lock lock(mutex_);
        // A thread begun suspended parks here until Resume clears the flag.
        cv_.wait(lock, [this] { return !suspended_; });
      }
      PrepareThreadForCrashes();
      DWORD code = 0;
      try {
        code = body_();
      } catch (...) {
        EndOnEscapedException("the top of a thread of BeginThread");
      }
      // Destroyed before finished_ is set, so the body's captures are gone by the time Wait
      // returns.
      body_ = nullptr;
      {
        std::lock_guard lock(mutex_);
        exitCode_ = code;
        finished_ = true;
      }
      cv_.notify_all();
      Release();
    }).detach();
  }

  DWORD Resume() {
    DWORD previous;
    {
      std::lock_guard lock(mutex_);
      // The count is only ever 0 or 1: a second Resume answers 0.
      previous = suspended_ ? 1 : 0;
      suspended_ = false;
    }
    cv_.notify_all();
    return previous;
  }

  bool Wait(std::optional<std::chrono::milliseconds> timeout) override {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return finished_; };
    if (!timeout) {
      cv_.wait(lock, ready);
      return true;
    }
    return cv_.wait_for(lock, *timeout, ready);
  }

  bool ExitCode(DWORD* code) {
    std::lock_guard lock(mutex_);
    *code = finished_ ? exitCode_ : 259;  // STILL_ACTIVE
    return true;
  }

 private:
  std::function<DWORD()> body_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool suspended_;
  bool finished_ = false;
  DWORD exitCode_ = 0;
};

}  // namespace

HANDLE BeginThread(std::function<DWORD()> body, ThreadStart start) {
  auto* thread = new Thread(std::move(body), start == ThreadStart::Suspended);
  thread->Start();
  return thread;
}

DWORD ResumeThread(HANDLE thread) {
  auto* t = dynamic_cast<Thread*>(thread);
  return t ? t->Resume() : static_cast<DWORD>(-1);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto* t = dynamic_cast<Thread*>(thread);
  return t && t->ExitCode(exitCode) ? TRUE_ : FALSE_;
}

}  // namespace win32
