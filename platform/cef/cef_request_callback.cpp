/*
 * Runs the stored answer at most once, on TID_UI; later calls find it empty.
 */
#include "cef/cef_request_callback.h"

#include "cef/cef_task.h"

void CefRequestCallback::Continue(bool allow) {
  CEF_REQUIRE_UI_THREAD();
  if (!answer_) return;
  auto answer = std::move(answer_);
  answer_ = nullptr;
  answer(allow);
}
