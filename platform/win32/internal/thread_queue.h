#pragma once
// The message queue of one thread: posted messages in FIFO order, sent
// messages (served first), timers and the quit flag. On the main thread the
// queue is a GSource of the default GLib main context; a worker thread waits
// on it in its own loop. Internal to the window and message functions.
#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "win32/window_handles.h"

namespace win32::detail {

// Frees the object a posted lParam points at when the message is dropped
// before a window procedure took it over.
using LParamDeleter = void (*)(LPARAM);

struct PostedMessage {
  MSG msg;
  LParamDeleter deleter = nullptr;
  void Drop() {
    if (deleter) deleter(msg.lParam);
    deleter = nullptr;
  }
};

class ThreadQueue;

// A message sent from another thread, or a call marshalled to this thread.
struct SentCall {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<LRESULT()> task;
  LRESULT result = 0;
  bool done = false;  // guarded by the sender's queue mutex
  std::shared_ptr<ThreadQueue> sender;
};

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
 public:
  explicit ThreadQueue(DWORD threadId);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  // The queue of the calling thread, made at first use.
  static std::shared_ptr<ThreadQueue> Current();
  // Makes the calling thread's queue a source of the default main context.
  void AttachToMainContext();

  DWORD ThreadId() const { return threadId_; }
  bool IsCurrent() const;

  // Any thread. False when the thread has ended (the message is dropped).
  bool Post(PostedMessage message);
  // Any thread: runs the call on this queue's thread and waits for it, serving
  // messages sent to the calling thread meanwhile. 0 when the thread has ended.
  LRESULT Send(std::shared_ptr<SentCall> call);

  // Owner thread only.
  bool ServeSent();
  std::optional<PostedMessage> TakePosted();
  // Blocks until there is something to take or serve (worker loops).
  void WaitForWork();
  void PostQuit(int exitCode);
  // Forgets a destroyed window: its posted messages are dropped, its pending
  // sent messages answer 0, its timers stop.
  void ForgetWindow(HWND hwnd);
  void SetTimer(HWND hwnd, UINT_PTR id, std::chrono::milliseconds interval);
  bool KillTimer(HWND hwnd, UINT_PTR id);
  // The thread has ended: everything queued is dropped or answered 0.
  void Close();

  // Number of WM_QUIT messages taken; the main-thread loop watches it.
  int QuitsTaken() const { return quitsTaken_; }
  int QuitCode() const { return quitCode_; }

  void Wake();
  bool HasWorkLocked(std::chrono::milliseconds now) const;
  std::optional<std::chrono::milliseconds> NextTimerLocked() const;
  std::mutex& Mutex() { return mutex_; }

 private:
  struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::chrono::milliseconds interval;
    std::chrono::milliseconds due;
  };

  // Waking a blocked thread costs tens of microseconds (futex plus the
  // scheduler), while messages tend to come in bursts: a worker that runs out
  // of work first watches for a wake for this long, then blocks.
  static constexpr std::chrono::microseconds kSpinBeforeBlocking{10};
  // A worker that blocked for less than this before its wake is in a burst
  // and spins at its next wait; one that blocked longer blocks at once.
  static constexpr std::chrono::microseconds kBurstGap{50};
  // Drops the lock and busy-waits until Wake() runs or the spin time is over;
  // whether a wake came.
  bool SpinForWake(std::unique_lock<std::mutex>& lock);
  void Complete(const std::shared_ptr<SentCall>& call, LRESULT result);
  LRESULT Run(const SentCall& call);

  const DWORD threadId_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<PostedMessage> posted_;
  std::deque<std::shared_ptr<SentCall>> sent_;
  std::vector<Timer> timers_;
  bool quitPending_ = false;
  int quitCode_ = 0;
  int quitsTaken_ = 0;
  bool closed_ = false;
  std::atomic<std::uint64_t> wakes_{0};  // counts Wake() calls, for the spin
  bool spinPays_ = true;                  // owner thread: WaitForWork's burst mark
  GSource* source_ = nullptr;
};

DWORD CurrentThreadId();

}  // namespace win32::detail
