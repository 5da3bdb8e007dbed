#pragma once
// The message queue of one thread: posted messages in FIFO order, sent
// messages (served first), timers and the quit flag. On the main thread the
// queue is a GSource of the default GLib main context; a worker thread waits
// on it in its own loop. Internal to the window and message functions.
#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// Moves the items of `from` that `match` picks to the end of `out`, keeping
// the others in order.
template <class T, class Match, class Out>
void TakeIf(std::deque<T>& from, Match match, Out& out) {
  std::deque<T> kept;
  for (T& item : from) {
    if (match(item)) {
      out.push_back(std::move(item));
    } else {
      kept.push_back(std::move(item));
    }
  }
  from.swap(kept);
}

class ThreadQueue;
struct WindowRecord;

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

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD threadId);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  // The queue of the calling thread, made at first use.
  static std::shared_ptr<ThreadQueue> Current();
  // The same, without taking a reference.
  static ThreadQueue& CurrentRef();
  // Makes the calling thread's queue a source of the default main context.
  void AttachToMainContext();

  bool IsCurrent() const;

  // Any thread. False when the thread has ended (the message is dropped).
  bool Post(PostedMessage message);
  enum class PostResult { kPosted, kClosed, kStale };
  // Post for a poster that kept this queue for a window while Forgotten()
  // was `forgotten`: kStale (the message left as it is) when a window of this
  // thread has been forgotten since, which may be that one.
  PostResult PostIfUnchanged(PostedMessage& message, std::uint32_t forgotten);
  // Counts the windows forgotten (ForgetWindow) so far.
  std::uint32_t Forgotten() const { return forgotten_.load(std::memory_order_acquire); }
  // Owner thread: the window this thread looked up last through it, while
  // none of the thread's windows has been forgotten since (else null), and
  // keeps `record` (one of this thread's) for the next call. Keeps no window
  // alive.
  WindowRecord* KeptWindow() const {
    return keptRecord_ && keptForgotten_ == forgotten_.load(std::memory_order_relaxed) ? keptRecord_ : nullptr;
  }
  void KeepWindow(WindowRecord* record) {
    keptRecord_ = record;
    keptForgotten_ = forgotten_.load(std::memory_order_relaxed);
  }
  // Any thread: runs the call on this queue's thread and waits for it, serving
  // messages sent to the calling thread meanwhile. 0 when the thread has ended.
  LRESULT Send(std::shared_ptr<SentCall> call);

  // Owner thread only.
  bool ServeSent();
  std::optional<PostedMessage> TakePosted();
  // A worker loop's step in one round of the lock: serves the sent messages,
  // then takes the next posted message (WM_QUIT and timers as TakePosted),
  // blocking until there is one.
  PostedMessage NextPosted();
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

  // Any thread: the owner looks at its queue again (the clock moved).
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

  // NextPosted's wait, lock held, after finding no work:
  // sleeps until a wake or the next timer.
  void WaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds now);
  // After work was queued under the lock: wakes the owner thread.
  void Notify();
  std::optional<PostedMessage> TakePostedLocked();
  void Complete(const std::shared_ptr<SentCall>& call, LRESULT result);
  LRESULT Run(const SentCall& call);

  mutable std::mutex mutex_;
  // The owner thread sleeps on it, in its loop or while its own send is
  // answered; everything it waits for changes under `mutex_`.
  std::condition_variable wake_;
  // Moved by ForgetWindow under the lock (on the owner thread): posters
  // compare it under the lock, the owner reads it freely.
  std::atomic<std::uint32_t> forgotten_{0};
  bool closed_ = false;
  bool quitPending_ = false;
  GSource* source_ = nullptr;
  std::deque<PostedMessage> posted_;
  std::deque<std::shared_ptr<SentCall>> sent_;
  WindowRecord* keptRecord_ = nullptr;
  std::uint32_t keptForgotten_ = 0;
  const DWORD threadId_;
  int quitCode_ = 0;
  int quitsTaken_ = 0;
  std::vector<Timer> timers_;
};

DWORD CurrentThreadId();

}  // namespace win32::detail
