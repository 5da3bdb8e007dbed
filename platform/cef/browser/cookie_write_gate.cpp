/*
 * Counts pending cookie writes and holds queued work until the count falls back to zero. Each
 * CookieWriteStarted needs a matching CookieWriteFinished, or the queued work never runs.
 */
#include "cef/browser/cookie_write_gate.h"

#include <vector>

#include "cef/cef_task.h"

namespace cef_internal {

namespace {

// Writes that have started but not finished.
int g_pending = 0;

std::vector<std::function<void()>>& Waiting() {
  static auto* waiting = new std::vector<std::function<void()>>();
  return *waiting;
}

}  // namespace

void CookieWriteStarted() {
  CEF_REQUIRE_UI_THREAD();
  ++g_pending;
}

void CookieWriteFinished() {
  CEF_REQUIRE_UI_THREAD();
  if (--g_pending > 0) return;
  std::vector<std::function<void()>> ready;
  // The queue is swapped out first, so work queued while this loop runs lands in a fresh queue.
  ready.swap(Waiting());
  for (auto& work : ready) work();
}

void WhenCookiesWritten(std::function<void()> work) {
  CEF_REQUIRE_UI_THREAD();
  if (g_pending == 0) {
    work();
  } else {
    Waiting().push_back(std::move(work));
  }
}

}  // namespace cef_internal
