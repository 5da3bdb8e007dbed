#pragma once
// Tasks and the framework's named threads. TID_UI is the GTK main thread
// (WebKit runs only there); TID_IO and TID_FILE are threads of this layer,
// each running its own GMainContext. In the web process only TID_RENDERER,
// its main thread, exists.
#include <cstdint>
#include <functional>

#include "cef/cef_ref_ptr.h"
#include "cef/cef_types.h"

class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// Runs the task later on the thread, in posting order. False when the thread
// is not running (before cef_initialize or after cef_shutdown for TID_IO and
// TID_FILE); the task is then released without running.
bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task);
// The same for a closure, which is destroyed on the thread that runs it, or at
// once when the thread is not running.
bool CefPostTask(CefThreadId thread, std::function<void()> work);
bool CefPostDelayedTask(CefThreadId thread, CefRefPtr<CefTask> task, int64_t delay_ms);
bool CefCurrentlyOn(CefThreadId thread);

namespace cef_internal {
// Called once by the render-process extension on the web process's main
// thread, which becomes TID_RENDERER.
void SetRendererThread();
[[noreturn]] void WrongThread(const char* expected, const char* function);
}  // namespace cef_internal

// Thread affinity of a function, checked in every build: a call on the
// wrong thread is a bug that would corrupt WebKit or handler state later.
#define CEF_REQUIRE_THREAD_(id, name) ((CefCurrentlyOn(id)) ? (void)0 : cef_internal::WrongThread(name, __func__))
#define CEF_REQUIRE_UI_THREAD() CEF_REQUIRE_THREAD_(TID_UI, "TID_UI")
#define CEF_REQUIRE_IO_THREAD() CEF_REQUIRE_THREAD_(TID_IO, "TID_IO")
#define CEF_REQUIRE_FILE_THREAD() CEF_REQUIRE_THREAD_(TID_FILE, "TID_FILE")
#define CEF_REQUIRE_RENDERER_THREAD() CEF_REQUIRE_THREAD_(TID_RENDERER, "TID_RENDERER")
