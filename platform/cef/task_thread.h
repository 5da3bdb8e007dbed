#pragma once
// One thread of the layer that runs its own GMainContext; work is posted to
// it as GLib sources, so it keeps posting order and can host sockets later.
#include <glib.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace cef_internal {

class TaskThread {
 public:
  explicit TaskThread(const char* name);
  ~TaskThread();  // stops the loop; work still queued is dropped
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  bool Post(std::function<void()> work, int64_t delayMs = 0);
  bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
  GMainContext* Context() const { return context_; }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

// Posts `work` to `context` (a GLib source of default priority).
void PostToContext(GMainContext* context, std::function<void()> work, int64_t delayMs = 0);

}  // namespace cef_internal

namespace cef_internal {

// Runs `work` now on TID_UI, or posts it there from any other thread.
void RunOnUi(std::function<void()> work);

}  // namespace cef_internal
