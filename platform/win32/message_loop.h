#pragma once
// Posting and sending window messages, the message loops and thread calls.
//
// Every thread has a queue. A posted message keeps FIFO order per thread;
// messages sent from other threads are served before posted ones, also while
// the receiving thread itself waits in SendMessageW, so two threads that send
// to each other at the same time both finish.
#include <functional>
#include <memory>

#include "win32/message_codes.h"
#include "win32/window_handles.h"

namespace win32 {

namespace detail {
BOOL PostMessageOwned(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, void (*deleter)(LPARAM));
}

// Posts a plain message; FALSE_ for a window that no longer exists.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Posts a message whose lParam is a heap object. The window procedure owns it
// from delivery on (take it with TakeLParam); when the post fails or the
// window goes before delivery, the object is freed here. Either way it is
// freed exactly once.
template <class T>
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, std::unique_ptr<T> object) {
  const auto lParam = reinterpret_cast<LPARAM>(object.release());
  return detail::PostMessageOwned(hwnd, message, wParam, lParam, [](LPARAM p) { delete reinterpret_cast<T*>(p); });
}

// The receiving side of an owned lParam.
template <class T>
std::unique_ptr<T> TakeLParam(LPARAM lParam) {
  return std::unique_ptr<T>(reinterpret_cast<T*>(lParam));
}

// Same thread: a direct call. Other thread: waits until the owner thread has
// handled it. 0 when the window is gone, also when it goes while we wait.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Posts WM_QUIT to the calling thread's queue.
void PostQuitMessage(int exitCode);

// Takes the next message without waiting; FALSE_ when there is none.
BOOL PeekMessageW(MSG* msg);
LRESULT DispatchMessageW(const MSG& msg);
// Serves the messages other threads sent to the calling thread (and the
// tasks they asked it to run), leaving posted messages queued. A thread that
// waits for workers which may send to it calls this while it waits.
void ServeSentMessages();

// Runs the calling thread's message loop until WM_QUIT and answers its exit
// code. On the main thread this iterates the GLib main context, so GTK keeps
// running; posted messages first pass the windows' pre-translate filters.
int RunMessageLoop();

// Runs `task` on the thread of `queueOwner` (a window) and answers its result,
// serving sent messages while waiting; a direct call on that thread.
LRESULT CallOnWindowThread(HWND queueOwner, std::function<LRESULT()> task);

DWORD GetCurrentThreadId();

}  // namespace win32
