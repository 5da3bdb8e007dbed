#pragma once
// The answer to a request decision that may come later (a certificate
// error, a resource load). Only the first call counts. It may be called on
// any thread; the answer runs on the thread the decision was asked on.
#include <functional>
#include <mutex>

#include "cef/cef_ref_ptr.h"
#include "cef/cef_types.h"

class CefRequestCallback : public CefBaseRefCounted {
 public:
  explicit CefRequestCallback(std::function<void(bool allow)> answer, CefThreadId thread = TID_UI)
      : answer_(std::move(answer)), thread_(thread) {}
  void Continue(bool allow);
  void Cancel() { Continue(false); }
  bool Answered() const {
    std::lock_guard lock(mutex_);
    return !answer_;
  }

 private:
  mutable std::mutex mutex_;
  std::function<void(bool)> answer_;
  const CefThreadId thread_;
  IMPLEMENT_REFCOUNTING(CefRequestCallback);
};
