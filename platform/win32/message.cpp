/*
 * Posting, sending and the message loop on top of per-thread queues: posted messages go to the
 * owning thread's queue, sent ones run directly on that thread or travel there as a SentCall.
 * PeekMessageW keeps the message it hands out in a thread-local slot so that DispatchMessageW can
 * deliver it with its lParam owner and free that object when the window is gone.
 */
#include "win32/message_loop.h"

#include "win32/crash_handler.h"
#include "win32/window.h"
#include "win32/internal/window_table.h"

namespace win32 {
namespace {

using detail::PostedMessage;
using detail::ThreadQueue;

// The message PeekMessageW handed out last, kept with its lParam owner until
// DispatchMessageW delivers it.
thread_local std::optional<PostedMessage> t_taken;

void DropTaken() {
  // Frees the lParam of a message peeked but never dispatched before the slot is reused.
  if (t_taken) t_taken->Drop();
  t_taken.reset();
}

}  // namespace

[[gnu::hot]] BOOL detail::PostMessageOwned(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                           void (*deleter)(LPARAM)) {
  PostedMessage posted;
  posted.msg.hwnd = hwnd;
  posted.msg.message = message;
  posted.msg.wParam = wParam;
  posted.msg.lParam = lParam;
  posted.deleter = deleter;
  return detail::PostToWindow(hwnd, posted) ? TRUE_ : FALSE_;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return detail::PostMessageOwned(hwnd, message, wParam, lParam, nullptr);
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto record = detail::FindWindow(hwnd);
  if (!record) return 0;
  // On the owner thread the procedure is called directly; queueing would wait on the very thread
  // that has to serve the call.
  if (record->owner->IsCurrent()) {
    return detail::DeliverMessage(hwnd, message, wParam, lParam, nullptr);
  }
  auto call = std::make_shared<detail::SentCall>();
  call->hwnd = hwnd;
  call->message = message;
  call->wParam = wParam;
  call->lParam = lParam;
  return record->owner->Send(std::move(call));
}

LRESULT CallOnWindowThread(HWND queueOwner, std::function<LRESULT()> task) {
  auto record = detail::FindWindow(queueOwner);
  if (!record) return 0;
  if (record->owner->IsCurrent()) return task();
  auto call = std::make_shared<detail::SentCall>();
  call->task = std::move(task);
  return record->owner->Send(std::move(call));
}

void PostQuitMessage(int exitCode) { ThreadQueue::Current()->PostQuit(exitCode); }

BOOL PeekMessageW(MSG* msg) {
  auto queue = ThreadQueue::Current();
  // Sent messages are served before a posted one is taken.
  queue->ServeSent();
  DropTaken();
  t_taken = queue->TakePosted();
  if (!t_taken) return FALSE_;
  *msg = t_taken->msg;
  return TRUE_;
}

void ServeSentMessages() { ThreadQueue::Current()->ServeSent(); }

LRESULT DispatchMessageW(const MSG& msg) {
  PostedMessage message;
  // Only the message last peeked on this thread is matched, by window, code and lParam; any other
  // MSG is delivered carrying no lParam owner.
  if (t_taken && t_taken->msg.hwnd == msg.hwnd && t_taken->msg.message == msg.message &&
      t_taken->msg.lParam == msg.lParam) {
    message = *t_taken;
    t_taken.reset();
  } else {
    message.msg = msg;
  }
  bool delivered = false;
  const LRESULT result = detail::DeliverMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam, &delivered);
  if (!delivered) message.Drop();
  return result;
}

[[gnu::hot]] int RunMessageLoop() {
  auto queue = ThreadQueue::Current();
  if (IsMainThread()) {
    // Only a quit taken after this point ends the loop, so the loop does not end on a quit taken
    // before it started.
    const int quits = queue->QuitsTaken();
    // Whatever GTK, WebKit or a source called and let an exception out of
    // arrives here, through GLib's frames: the process ends.
    try {
      while (queue->QuitsTaken() == quits) g_main_context_iteration(nullptr, TRUE_);
    } catch (...) {
      EndOnEscapedException("the main thread's message loop");
    }
    return queue->QuitCode();
  }
  for (;;) {
    auto message = queue->NextPosted();
    // WM_QUIT is not dispatched; its wParam becomes the exit code.
    if (message.msg.message == WM_QUIT) return static_cast<int>(message.msg.wParam);
    detail::DispatchPosted(*queue, message);
  }
}

DWORD GetCurrentThreadId() { return detail::CurrentThreadId(); }

}  // namespace win32
