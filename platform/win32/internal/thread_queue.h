#pragma once
// The message queue of one thread: posted messages in FIFO order, sent
// messages (served first), timers and the quit flag. On the main thread the
// queue is a GSource of the default GLib main context; a worker thread waits
// on it in its own loop. Internal to the window and message functions.
#include <glib.h>

#include <atomic>
#include <chrono>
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

// The posted messages of one queue in FIFO order: a ring that grows and never
// shrinks, so that a steady flow of messages allocates nothing.
class PostedRing {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  PostedMessage& front() { return slots_[head_]; }
  void pop_front() {
    head_ = (head_ + 1) & (slots_.size() - 1);
    --size_;
  }
  void push_back(const PostedMessage& message) {
    if (size_ == slots_.size()) Grow();
    slots_[(head_ + size_) & (slots_.size() - 1)] = message;
    ++size_;
  }
  // Moves the messages `match` picks into `out`, keeping the others in order.
  template <class Match>
  void TakeIf(Match match, std::vector<PostedMessage>& out) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      PostedMessage& message = At(i);
      if (match(message)) {
        out.push_back(message);
      } else {
        At(kept++) = message;
      }
    }
    size_ = kept;
  }
  void TakeAll(std::vector<PostedMessage>& out) {
    TakeIf([](const PostedMessage&) { return true; }, out);
  }

 private:
  PostedMessage& At(std::size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
  void Grow() {
    std::vector<PostedMessage> bigger(slots_.empty() ? 16 : slots_.size() * 2);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = At(i);
    slots_.swap(bigger);
    head_ = 0;
  }

  std::vector<PostedMessage> slots_;  // size is a power of two (or zero)
  std::size_t head_ = 0;
  std::size_t size_ = 0;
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
  // Owner thread, lock held, after finding no work with the wake count at
  // `seen`: drops the lock and busy-waits until Wake() runs or the spin time
  // is over; whether a wake came.
  bool SpinForWake(std::unique_lock<std::mutex>& lock, std::uint32_t seen);
  // Owner thread, lock held, after finding no work with the wake count at
  // `seen`: drops the lock and sleeps until Wake() (at once if one came since
  // `seen`) or until `timeout`, if there is one.
  void Block(std::unique_lock<std::mutex>& lock, std::uint32_t seen,
             std::optional<std::chrono::milliseconds> timeout);
  // WaitForWork's and NextPosted's wait, lock held, after finding no work:
  // spins first when `spin` (and clears it), else blocks until a wake or the
  // next timer; records whether the block ended within a burst.
  void WaitLocked(std::unique_lock<std::mutex>& lock, std::uint32_t seen, bool& spin,
                  std::chrono::milliseconds now);
  std::optional<PostedMessage> TakePostedLocked();
  void Complete(const std::shared_ptr<SentCall>& call, LRESULT result);
  LRESULT Run(const SentCall& call);

  const DWORD threadId_;
  mutable std::mutex mutex_;
  PostedRing posted_;
  std::deque<std::shared_ptr<SentCall>> sent_;
  std::vector<Timer> timers_;
  bool quitPending_ = false;
  int quitCode_ = 0;
  int quitsTaken_ = 0;
  bool closed_ = false;
  // Counts Wake() calls: the spin watches it, and a blocked owner sleeps on
  // it (a futex word).
  std::atomic<std::uint32_t> wakes_{0};
  // Set (under the lock) while the owner sleeps on `wakes_`: a wake makes the
  // futex call only then.
  std::atomic<bool> sleeping_{false};
  bool spinPays_ = true;  // owner thread: the wait's burst mark
  GSource* source_ = nullptr;
};

DWORD CurrentThreadId();

}  // namespace win32::detail
