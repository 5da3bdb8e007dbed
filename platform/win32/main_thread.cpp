/*
 * Makes the thread that first calls InitMainThread the main thread, attaching its queue to GLib's
 * main context, and runs other threads' tasks there by sending them through that queue.
 */
#include "win32/main_thread.h"

#include <gtk/gtk.h>

#include <atomic>
#include <mutex>

#include "win32/internal/thread_queue.h"
#include "win32/window.h"
#include "win32/x_server.h"

namespace win32 {
namespace {

std::once_flag g_initOnce;
std::shared_ptr<detail::ThreadQueue> g_mainQueue;
std::atomic<DWORD> g_mainThreadId{0};

}  // namespace

void InitMainThread() {
  std::call_once(g_initOnce, [] {
    SelectX11Backend();
    gtk_init(nullptr, nullptr);
    g_mainQueue = detail::ThreadQueue::Current();
    g_mainQueue->AttachToMainContext();
    // Stored last, with release, so a thread that reads a nonzero id also sees g_mainQueue already
    // set.
    g_mainThreadId.store(detail::CurrentThreadId(), std::memory_order_release);
  });
}

bool IsMainThread() { return g_mainThreadId.load(std::memory_order_acquire) == detail::CurrentThreadId(); }

LRESULT detail::CallOnMainThread(std::function<LRESULT()> task) {
  if (IsMainThread()) return task();
  // A zero id means no main thread yet, so there is no queue to send to.
  if (g_mainThreadId.load(std::memory_order_acquire) == 0) return 0;
  auto call = std::make_shared<SentCall>();
  call->task = std::move(task);
  return g_mainQueue->Send(std::move(call));
}

}  // namespace win32
