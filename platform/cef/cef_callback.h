#pragma once
// A "go on" or "give up" for work that a handler finishes later. May be
// called on any thread; only the first call counts.
#include <functional>
#include <mutex>

#include "cef/cef_ref_ptr.h"

class CefCallback : public CefBaseRefCounted {
 public:
  explicit CefCallback(std::function<void(bool proceed)> answer) : answer_(std::move(answer)) {}
  void Continue() { Answer(true); }
  void Cancel() { Answer(false); }

 private:
  void Answer(bool proceed) {
    std::function<void(bool)> answer;
    {
      std::lock_guard lock(mutex_);
      answer = std::move(answer_);
      answer_ = nullptr;
    }
    if (answer) answer(proceed);
  }

  std::mutex mutex_;
  std::function<void(bool)> answer_;
  IMPLEMENT_REFCOUNTING(CefCallback);
};
