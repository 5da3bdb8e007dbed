/*
 * Runs a message-only window on a thread of its own, so tests can send it messages from other
 * threads. The constructor blocks until that thread has created the window. The window procedure
 * turns kStopLoop into a quit. Stop posts that message and joins the thread, and the thread
 * destroys the window once its loop returns.
 */
#pragma once
// A worker thread that owns a message-only window and runs its message loop,
// for tests of cross-thread messages.
#include <future>
#include <thread>

#include "win32/message_loop.h"
#include "win32/window.h"

namespace testing_support {

inline constexpr win32::UINT kStopLoop = win32::WM_APP + 900;

class WorkerWindow {
 public:
  explicit WorkerWindow(win32::WNDPROC proc) {
    std::promise<win32::HWND> created;
    // Capturing the promise by reference holds because the constructor waits on its future before
    // the promise goes out of scope.
    thread_ = std::thread([&created, proc] {
      const win32::HWND hwnd = win32::CreateWindowExW(
          0, L"worker", 0, 0, 0, 0, 0, win32::HWND_MESSAGE,
          [proc](win32::HWND h, win32::UINT m, win32::WPARAM w, win32::LPARAM l) -> win32::LRESULT {
            if (m == kStopLoop) {
              win32::PostQuitMessage(0);
              return 0;
            }
            return proc ? proc(h, m, w, l) : 0;
          });
      created.set_value(hwnd);
      win32::RunMessageLoop();
      win32::DestroyWindow(hwnd);
    });
    hwnd_ = created.get_future().get();
  }
  ~WorkerWindow() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    win32::PostMessageW(hwnd_, kStopLoop, 0, 0);
    thread_.join();
  }
  win32::HWND Handle() const { return hwnd_; }

 private:
  std::thread thread_;
  win32::HWND hwnd_ = nullptr;
};

}  // namespace testing_support
