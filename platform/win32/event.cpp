// Auto- and manual-reset events.
#include <condition_variable>
#include <mutex>

#include "win32/kernel_object.h"

namespace win32 {
namespace {

class Event final : public KernelObject {
 public:
  Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

  bool Wait(std::optional<std::chrono::milliseconds> timeout) override {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return signalled_; };
    if (!timeout) {
      cv_.wait(lock, ready);
    } else if (!cv_.wait_for(lock, *timeout, ready)) {
      return false;
    }
    // An auto-reset event lets exactly one waiter through.
    if (!manualReset_) signalled_ = false;
    return true;
  }

  void Set() {
    // Notified under the lock: a waiter that wakes may close the last handle
    // at once, and must not find Set still using the condition variable.
    std::lock_guard lock(mutex_);
    signalled_ = true;
    if (manualReset_) {
      cv_.notify_all();
    } else {
      cv_.notify_one();
    }
  }

  void Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
  }

 private:
  const bool manualReset_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signalled_;
};

}  // namespace

HANDLE CreateEventW(BOOL manualReset, BOOL initialState) {
  return new Event(manualReset != FALSE_, initialState != FALSE_);
}

BOOL SetEvent(HANDLE event) {
  auto* e = dynamic_cast<Event*>(event);
  if (!e) return FALSE_;
  e->Set();
  return TRUE_;
}

BOOL ResetEvent(HANDLE event) {
  auto* e = dynamic_cast<Event*>(event);
  if (!e) return FALSE_;
  e->Reset();
  return TRUE_;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!handle) return WAIT_FAILED;
  std::optional<std::chrono::milliseconds> timeout;
  if (milliseconds != INFINITE) timeout = std::chrono::milliseconds(milliseconds);
  return handle->Wait(timeout) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
  if (!handle) return FALSE_;
  handle->Release();
  return TRUE_;
}

}  // namespace win32
