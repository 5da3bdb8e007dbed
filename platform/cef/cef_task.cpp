/*
 * Maps the framework's named threads onto GLib main contexts. TID_UI and TID_RENDERER post to the
 * default context of their own process, while TID_IO and TID_FILE post to the runtime's threads.
 * Which process this is comes from g_rendererThread, so a post to, or a check for, a thread of the
 * other process fails rather than running in the wrong place.
 */
#include "cef/cef_task.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "cef/runtime.h"

namespace {

// Set once when the render-process extension starts; default-constructed
// (no thread) in the browser process.
std::atomic<std::thread::id> g_rendererThread;

bool InRenderProcess() { return g_rendererThread.load() != std::thread::id(); }

// Returns false without running the work when the target thread belongs to the other process or
// the runtime does not exist yet.
bool Post(CefThreadId thread, std::function<void()> work, int64_t delayMs) {
  if (thread == TID_RENDERER) {
    if (!InRenderProcess()) return false;
    cef_internal::PostToContext(g_main_context_default(), std::move(work), delayMs);
    return true;
  }
  if (InRenderProcess()) return false;
  if (thread == TID_UI) {
    cef_internal::PostToContext(g_main_context_default(), std::move(work), delayMs);
    return true;
  }
  cef_internal::Runtime* runtime = cef_internal::Runtime::Get();
  if (!runtime) return false;
  // Any thread other than TID_IO reaching here is treated as TID_FILE.
  return (thread == TID_IO ? runtime->Io() : runtime->File()).Post(std::move(work), delayMs);
}

// Every task runs once; the reference keeps it alive until then.
std::function<void()> Runner(CefRefPtr<CefTask> task) {
  return [task = std::move(task)] { task->Execute(); };
}

}  // namespace

bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task) {
  return task && Post(thread, Runner(std::move(task)), 0);
}

bool CefPostTask(CefThreadId thread, std::function<void()> work) { return work && Post(thread, std::move(work), 0); }

bool CefPostDelayedTask(CefThreadId thread, CefRefPtr<CefTask> task, int64_t delay_ms) {
  return task && Post(thread, Runner(std::move(task)), delay_ms);
}

bool CefCurrentlyOn(CefThreadId thread) {
  // Before SetRendererThread() the stored id is empty, so this is false on every thread.
  if (thread == TID_RENDERER) return InRenderProcess() && std::this_thread::get_id() == g_rendererThread.load();
  if (InRenderProcess()) return false;
  cef_internal::Runtime* runtime = cef_internal::Runtime::Get();
  if (thread == TID_UI) {
    // Before start-up the UI thread is whoever owns GTK's main context.
    return runtime ? std::this_thread::get_id() == runtime->UiThread()
                   : g_main_context_is_owner(g_main_context_default()) != FALSE;
  }
  if (!runtime) return false;
  return (thread == TID_IO ? runtime->Io() : runtime->File()).IsCurrent();
}

namespace cef_internal {

void SetRendererThread() { g_rendererThread.store(std::this_thread::get_id()); }

// Aborts instead of returning, so a wrong-thread call stops at its caller, with the function's
// name printed.
void WrongThread(const char* expected, const char* function) {
  std::fprintf(stderr, "%s must run on %s\n", function, expected);
  std::abort();
}

}  // namespace cef_internal
