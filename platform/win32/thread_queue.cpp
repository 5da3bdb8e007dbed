#include "win32/internal/thread_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>

#include "win32/clock.h"
#include "win32/message_codes.h"
#include "win32/internal/window_table.h"

namespace win32::detail {
namespace {

std::mutex g_queuesMutex;
std::vector<std::weak_ptr<ThreadQueue>> g_queues;

// A manual clock moves without any thread waiting on a deadline: every queue
// is woken to look at its timers.
void WakeAllQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> live;
  {
    std::lock_guard lock(g_queuesMutex);
    for (auto& weak : g_queues) {
      if (auto queue = weak.lock()) live.push_back(std::move(queue));
    }
  }
  for (auto& queue : live) queue->Wake();
}

void Register(const std::shared_ptr<ThreadQueue>& queue) {
  std::lock_guard lock(g_queuesMutex);
  std::erase_if(g_queues, [](const auto& weak) { return weak.expired(); });
  g_queues.push_back(queue);
  static const bool listening = [] {
    SetClockListener(&WakeAllQueues);
    return true;
  }();
  (void)listening;
}

// Closes the thread's queue when the thread ends, so that senders waiting on
// it are released and posted objects are freed.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) queue->Close();
  }
};
thread_local QueueHolder t_holder;

struct QueueSource {
  GSource base;
  ThreadQueue* queue;
};

gboolean SourcePrepare(GSource* source, gint* timeout) {
  auto* queue = reinterpret_cast<QueueSource*>(source)->queue;
  const auto now = GetClock().Now();
  std::lock_guard lock(queue->Mutex());
  if (queue->HasWorkLocked(now)) {
    *timeout = 0;
    return TRUE_;
  }
  *timeout = -1;
  if (const auto next = queue->NextTimerLocked(); next && !GetClock().IsManual()) {
    *timeout = static_cast<gint>(std::max<std::int64_t>(0, (*next - now).count()));
  }
  return FALSE_;
}

gboolean SourceCheck(GSource* source) {
  auto* queue = reinterpret_cast<QueueSource*>(source)->queue;
  const auto now = GetClock().Now();
  std::lock_guard lock(queue->Mutex());
  return queue->HasWorkLocked(now);
}

gboolean SourceDispatch(GSource* source, GSourceFunc, gpointer) {
  auto* queue = reinterpret_cast<QueueSource*>(source)->queue;
  queue->ServeSent();
  // Only what is queued now: messages posted by the handlers wait for the
  // next round, so the GTK events between them are not starved.
  std::size_t budget = 64;
  while (budget-- > 0) {
    auto message = queue->TakePosted();
    if (!message) break;
    if (message->msg.message == WM_QUIT) break;
    DispatchPosted(*queue, *message);
    queue->ServeSent();
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_sourceFuncs = {SourcePrepare, SourceCheck, SourceDispatch, nullptr, nullptr, nullptr};

}  // namespace

DWORD CurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

ThreadQueue::ThreadQueue(DWORD threadId) : threadId_(threadId) {}

ThreadQueue::~ThreadQueue() {
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
}

std::shared_ptr<ThreadQueue> ThreadQueue::Current() {
  if (!t_holder.queue) {
    t_holder.queue = std::make_shared<ThreadQueue>(CurrentThreadId());
    Register(t_holder.queue);
  }
  return t_holder.queue;
}

ThreadQueue& ThreadQueue::CurrentRef() {
  if (!t_holder.queue) Current();
  return *t_holder.queue;
}

void ThreadQueue::AttachToMainContext() {
  assert(IsCurrent());
  if (source_) return;
  source_ = g_source_new(&g_sourceFuncs, sizeof(QueueSource));
  reinterpret_cast<QueueSource*>(source_)->queue = this;
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_attach(source_, nullptr);
}

bool ThreadQueue::IsCurrent() const { return threadId_ == CurrentThreadId(); }

void ThreadQueue::Wake() {
  // Taking the lock orders this after an owner's look at its queue, or
  // before it: a wake is never lost between the look and the sleep.
  { std::lock_guard lock(mutex_); }
  Notify();
}

void ThreadQueue::Notify() {
  wake_.notify_one();
  // The main thread posting to itself from a dispatch needs no wake-up of its
  // context: the loop's next round asks the queue's source (prepare) before
  // it polls. A wake-up there would cost an eventfd write, and its read, in
  // that round. From anywhere else (another thread, or this one in another
  // source's prepare or check, after the queue's prepare ran) it is needed.
  if (source_ && !(g_main_current_source() != nullptr && IsCurrent())) {
    g_main_context_wakeup(g_source_get_context(source_));
  }
}

bool ThreadQueue::Post(PostedMessage message) {
  bool open;
  {
    std::lock_guard lock(mutex_);
    open = !closed_;
    if (open) posted_.push_back(message);
  }
  if (!open) {
    // Freed after the lock: the object's destructor may post in turn.
    message.Drop();
    return false;
  }
  Notify();
  return true;
}

[[gnu::hot]] ThreadQueue::PostResult ThreadQueue::PostIfUnchanged(PostedMessage& message, std::uint32_t forgotten) {
  PostResult result;
  {
    std::lock_guard lock(mutex_);
    if (forgotten_.load(std::memory_order_relaxed) != forgotten) {
      result = PostResult::kStale;
    } else if (closed_) {
      result = PostResult::kClosed;
    } else {
      posted_.push_back(message);
      result = PostResult::kPosted;
    }
  }
  if (result == PostResult::kPosted) {
    Notify();
  } else if (result == PostResult::kClosed) {
    message.Drop();
  }
  return result;
}

LRESULT ThreadQueue::Send(std::shared_ptr<SentCall> call) {
  auto me = Current();
  call->sender = me;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return 0;
    sent_.push_back(call);
  }
  Notify();
  std::unique_lock lock(me->mutex_);
  for (;;) {
    if (call->done) return call->result;
    if (!me->sent_.empty()) {
      lock.unlock();
      me->ServeSent();
      lock.lock();
      continue;
    }
    me->wake_.wait(lock);
  }
}

void ThreadQueue::Complete(const std::shared_ptr<SentCall>& call, LRESULT result) {
  auto sender = call->sender;
  {
    std::lock_guard lock(sender->mutex_);
    call->result = result;
    call->done = true;
  }
  sender->Notify();
}

LRESULT ThreadQueue::Run(const SentCall& call) {
  if (call.task) return call.task();
  return DeliverMessage(call.hwnd, call.message, call.wParam, call.lParam, nullptr);
}

bool ThreadQueue::ServeSent() {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentCall> call;
    {
      std::lock_guard lock(mutex_);
      if (sent_.empty()) return any;
      call = std::move(sent_.front());
      sent_.pop_front();
    }
    any = true;
    Complete(call, Run(*call));
  }
}

bool ThreadQueue::HasWorkLocked(std::chrono::milliseconds now) const {
  if (!sent_.empty() || !posted_.empty() || quitPending_) return true;
  return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.due <= now; });
}

std::optional<std::chrono::milliseconds> ThreadQueue::NextTimerLocked() const {
  std::optional<std::chrono::milliseconds> next;
  for (const auto& timer : timers_) {
    if (!next || timer.due < *next) next = timer.due;
  }
  return next;
}

std::optional<PostedMessage> ThreadQueue::TakePosted() {
  std::lock_guard lock(mutex_);
  return TakePostedLocked();
}

[[gnu::hot]] std::optional<PostedMessage> ThreadQueue::TakePostedLocked() {
  if (!posted_.empty()) {
    PostedMessage message = posted_.front();
    posted_.pop_front();
    return message;
  }
  if (quitPending_) {
    quitPending_ = false;
    ++quitsTaken_;
    PostedMessage quit;
    quit.msg.message = WM_QUIT;
    quit.msg.wParam = static_cast<WPARAM>(quitCode_);
    return quit;
  }
  // Timers come last and never pile up: one WM_TIMER per due timer, the
  // next one a whole interval after it was taken. The clock is read only
  // when there are timers: a woken thread's path to its message stays short.
  if (timers_.empty()) return std::nullopt;
  const auto now = GetClock().Now();
  for (auto& timer : timers_) {
    if (timer.due <= now) {
      timer.due = now + timer.interval;
      PostedMessage tick;
      tick.msg.hwnd = timer.hwnd;
      tick.msg.message = WM_TIMER;
      tick.msg.wParam = timer.id;
      tick.msg.time = static_cast<DWORD>(now.count());
      return tick;
    }
  }
  return std::nullopt;
}

void ThreadQueue::WaitLocked(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds now) {
  const auto next = NextTimerLocked();
  if (!next || GetClock().IsManual()) {
    wake_.wait(lock);
  } else if (*next > now) {
    wake_.wait_for(lock, *next - now);
  }
}

[[gnu::hot]] PostedMessage ThreadQueue::NextPosted() {
  assert(IsCurrent());
  std::unique_lock lock(mutex_);
  for (;;) {
    // Sent messages go before posted ones.
    if (!sent_.empty()) {
      auto call = std::move(sent_.front());
      sent_.pop_front();
      lock.unlock();
      Complete(call, Run(*call));
      call.reset();
      lock.lock();
      continue;
    }
    if (auto message = TakePostedLocked()) return *message;
    WaitLocked(lock, timers_.empty() ? std::chrono::milliseconds(0) : GetClock().Now());
  }
}

void ThreadQueue::PostQuit(int exitCode) {
  {
    std::lock_guard lock(mutex_);
    quitPending_ = true;
    quitCode_ = exitCode;
  }
  Notify();
}

void ThreadQueue::ForgetWindow(HWND hwnd) {
  assert(IsCurrent());
  std::vector<PostedMessage> dropped;
  std::vector<std::shared_ptr<SentCall>> answered;
  {
    std::lock_guard lock(mutex_);
    // Posters that kept this queue for the window (and the owner's kept
    // window) look it up again.
    forgotten_.fetch_add(1, std::memory_order_release);
    TakeIf(
        posted_, [hwnd](const PostedMessage& m) { return m.msg.hwnd == hwnd; }, dropped);
    TakeIf(
        sent_, [hwnd](const std::shared_ptr<SentCall>& call) { return !call->task && call->hwnd == hwnd; }, answered);
    std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd; });
  }
  for (auto& message : dropped) message.Drop();
  for (auto& call : answered) Complete(call, 0);
}

void ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, std::chrono::milliseconds interval) {
  const auto due = GetClock().Now() + interval;
  {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != timers_.end()) {
      it->interval = interval;
      it->due = due;
    } else {
      timers_.push_back({hwnd, id, interval, due});
    }
  }
  Notify();
}

bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(mutex_);
  return std::erase_if(timers_, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) > 0;
}

void ThreadQueue::Close() {
  std::vector<PostedMessage> dropped;
  std::vector<std::shared_ptr<SentCall>> answered;
  const auto all = [](const auto&) { return true; };
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    TakeIf(posted_, all, dropped);
    TakeIf(sent_, all, answered);
    timers_.clear();
  }
  for (auto& message : dropped) message.Drop();
  for (auto& call : answered) Complete(call, 0);
}

}  // namespace win32::detail
