#pragma once
// The answer to a request decision that may come later (a certificate
// error). Only the first call counts. TID_UI.
#include <functional>

#include "cef/cef_ref_ptr.h"

class CefRequestCallback : public CefBaseRefCounted {
 public:
  explicit CefRequestCallback(std::function<void(bool allow)> answer) : answer_(std::move(answer)) {}
  void Continue(bool allow);
  void Cancel() { Continue(false); }
  bool Answered() const { return !answer_; }

 private:
  std::function<void(bool)> answer_;
  IMPLEMENT_REFCOUNTING(CefRequestCallback);
};
