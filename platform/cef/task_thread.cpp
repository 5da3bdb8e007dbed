#include "cef/task_thread.h"

#include <pthread.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "win32/crash_handler.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace cef_internal {

namespace {

// GLib's main-context lock orders what the posting thread did before
// g_source_attach before the work on the context's thread. ThreadSanitizer
// cannot see that lock (GLib is not instrumented), so the hand-over is
// stated to it here.
void HandOver([[maybe_unused]] void* work) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(work);
#endif
}

void TakeOver([[maybe_unused]] void* work) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(work);
#endif
}

gboolean RunWork(gpointer data) {
  TakeOver(data);
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (...) {
    // A task is the system's code: what leaves it ends the process here,
    // named by its thread, rather than unwinding through GLib's loop.
    char name[16] = "";
    pthread_getname_np(pthread_self(), name, sizeof name);
    char place[64];
    std::snprintf(place, sizeof place, "a task posted to the thread \"%s\"", name);
    win32::EndOnEscapedException(place);
  }
  return G_SOURCE_REMOVE;
}

void DeleteWork(gpointer data) {
  TakeOver(data);
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void PostToContext(GMainContext* context, std::function<void()> work, int64_t delayMs) {
  GSource* source = delayMs > 0 ? g_timeout_source_new(static_cast<guint>(delayMs)) : g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  auto* posted = new std::function<void()>(std::move(work));
  HandOver(posted);
  g_source_set_callback(source, RunWork, posted, DeleteWork);
  g_source_attach(source, context);
  g_source_unref(source);
}

TaskThread::TaskThread(const char* name) : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  thread_ = std::thread([this, name] {
    pthread_setname_np(pthread_self(), name);
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

TaskThread::~TaskThread() {
  PostToContext(context_, [this] { g_main_loop_quit(loop_); });
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

bool TaskThread::Post(std::function<void()> work, int64_t delayMs) {
  PostToContext(context_, std::move(work), delayMs);
  return true;
}

}  // namespace cef_internal

#include "cef/cef_task.h"

namespace cef_internal {

void RunOnUi(std::function<void()> work) {
  if (CefCurrentlyOn(TID_UI)) {
    work();
  } else {
    PostToContext(g_main_context_default(), std::move(work));
  }
}

}  // namespace cef_internal
