/*
 * Continue takes the stored answer under the lock and clears it, so only the first call finds one.
 * It then runs the answer inline on the asking thread, or posts it there.
 */
#include "cef/request/cef_request_callback.h"

#include "cef/cef_task.h"
#include "cef/runtime.h"

void CefRequestCallback::Continue(bool allow) {
  std::function<void(bool)> answer;
  {
    std::lock_guard lock(mutex_);
    answer = std::move(answer_);
    answer_ = nullptr;
  }
  if (!answer) return;
  if (CefCurrentlyOn(thread_)) {
    answer(allow);
    return;
  }
  auto run = [answer = std::move(answer), allow] { answer(allow); };
  if (thread_ == TID_UI) {
    cef_internal::RunOnUi(run);
  } else if (cef_internal::Runtime* runtime = cef_internal::Runtime::Get()) {
    (thread_ == TID_IO ? runtime->Io() : runtime->File()).Post(run);
  }
}
