#include "win32/message_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/worker_window.h"
#include "win32/clock.h"
#include "win32/kernel_object.h"
#include "win32/window.h"

namespace {

using namespace win32;
using testing_support::WorkerWindow;

// Counts live objects, so a test sees that every posted object is freed once.
struct Tracked {
  static inline std::atomic<int> live{0};
  int value;
  explicit Tracked(int v) : value(v) { ++live; }
  ~Tracked() { --live; }
};

constexpr UINT kItem = WM_APP + 1;
constexpr UINT kPing = WM_APP + 2;

TEST(Message, PostedMessagesArriveInOrderAndEveryObjectIsFreedOnce) {
  std::mutex mutex;
  std::vector<int> seen;
  {
    WorkerWindow worker([&](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
      if (m == kItem) {
        auto item = TakeLParam<Tracked>(l);
        std::lock_guard lock(mutex);
        seen.push_back(item->value);
      }
      return 0;
    });
    for (int i = 0; i < 500; ++i) {
      ASSERT_TRUE(PostMessageW(worker.Handle(), kItem, 0, std::make_unique<Tracked>(i)));
    }
  }
  ASSERT_EQ(seen.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(Tracked::live, 0);
}

TEST(Message, PostToDeadWindowFailsAndFreesTheObject) {
  HWND dead;
  {
    WorkerWindow worker({});
    dead = worker.Handle();
  }
  EXPECT_FALSE(IsWindow(dead));
  EXPECT_FALSE(PostMessageW(dead, kItem, 0, std::make_unique<Tracked>(1)));
  EXPECT_FALSE(PostMessageW(dead, kItem, 0, 0));
  EXPECT_EQ(Tracked::live, 0);
}

TEST(Message, MessagesQueuedForAWindowThatIsDestroyedAreFreed) {
  HANDLE blocked = CreateEventW(TRUE_, FALSE_);
  HANDLE release = CreateEventW(TRUE_, FALSE_);
  WorkerWindow worker([&](HWND h, UINT m, WPARAM, LPARAM l) -> LRESULT {
    if (m == kPing) {
      SetEvent(blocked);
      WaitForSingleObject(release, INFINITE);
      DestroyWindow(h);
      PostQuitMessage(0);  // the window that would stop the loop is gone
    }
    if (m == kItem) delete reinterpret_cast<Tracked*>(l);
    return 0;
  });
  PostMessageW(worker.Handle(), kPing, 0, 0);
  WaitForSingleObject(blocked, INFINITE);
  for (int i = 0; i < 10; ++i) PostMessageW(worker.Handle(), kItem, 0, std::make_unique<Tracked>(i));
  SetEvent(release);
  worker.Stop();
  EXPECT_EQ(Tracked::live, 0);
  CloseHandle(blocked);
  CloseHandle(release);
}

// A window made on the worker's thread, next to the worker's own.
HWND MakeWindowOnThreadOf(HWND worker, WNDPROC proc) {
  return reinterpret_cast<HWND>(CallOnWindowThread(worker, [proc] {
    return reinterpret_cast<LRESULT>(CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, proc));
  }));
}

// A window on a worker's thread that counts the kItem posted to it and
// answers a posted kPing, so a test can wait until its thread has handled
// everything posted before (a sent message would overtake the posts).
class CountingWindow {
 public:
  explicit CountingWindow(HWND worker)
      : drained_(CreateEventW(FALSE_, FALSE_)),
        hwnd_(MakeWindowOnThreadOf(worker, [this](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
          if (m == kItem) ++items_;
          if (m == kPing) SetEvent(drained_);
          return 0;
        })) {}
  ~CountingWindow() {
    DestroyWindow(hwnd_);
    CloseHandle(drained_);
  }
  HWND Handle() const { return hwnd_; }
  int Items() const { return items_; }
  void WaitUntilServed() {
    ASSERT_TRUE(PostMessageW(hwnd_, kPing, 0, 0));
    ASSERT_EQ(WaitForSingleObject(drained_, 30000), WAIT_OBJECT_0);
  }

 private:
  std::atomic<int> items_{0};
  HANDLE drained_;
  HWND hwnd_;
};

TEST(Message, APostAfterTheWindowIsDestroyedFailsWhileItsThreadRuns) {
  // The poster has posted to both windows before (so it knows their thread's
  // queue); one is destroyed by its thread, which keeps running.
  WorkerWindow worker({});
  const HWND doomed = MakeWindowOnThreadOf(worker.Handle(), {});
  CountingWindow other(worker.Handle());
  ASSERT_TRUE(PostMessageW(doomed, kItem, 0, 0));
  ASSERT_TRUE(PostMessageW(other.Handle(), kItem, 0, 0));
  ASSERT_TRUE(DestroyWindow(doomed));
  EXPECT_FALSE(PostMessageW(doomed, kItem, 0, std::make_unique<Tracked>(1)));
  EXPECT_FALSE(PostMessageW(doomed, kItem, 0, 0));
  EXPECT_EQ(Tracked::live, 0);
  // The window beside it still takes posts, and the thread serves them.
  ASSERT_TRUE(PostMessageW(other.Handle(), kItem, 0, 0));
  other.WaitUntilServed();
  EXPECT_EQ(other.Items(), 2);
}

TEST(Message, EachSenderKeepsItsOrderAcrossThreadsAndWindows) {
  // Four posters, each to six windows of one thread in turn (more windows
  // than a poster keeps queues for, so they take each other's places).
  constexpr int kSenders = 4, kWindows = 6, kPerSender = 3000;
  std::mutex mutex;
  std::vector<std::vector<int>> seen(kSenders);
  HANDLE drained = CreateEventW(TRUE_, FALSE_);
  const WNDPROC record = [&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kItem) {
      std::lock_guard lock(mutex);
      seen[w].push_back(static_cast<int>(l));
    }
    if (m == kPing) SetEvent(drained);
    return 0;
  };
  WorkerWindow worker(record);
  std::vector<HWND> windows{worker.Handle()};
  while (windows.size() < kWindows) windows.push_back(MakeWindowOnThreadOf(worker.Handle(), record));
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) {
        ASSERT_TRUE(PostMessageW(windows[(i + s) % kWindows], kItem, static_cast<WPARAM>(s), i));
      }
    });
  }
  for (auto& sender : senders) sender.join();
  // Behind every post: destroying a window drops what is still queued for it.
  PostMessageW(windows[0], kPing, 0, 0);
  WaitForSingleObject(drained, INFINITE);
  CloseHandle(drained);
  for (std::size_t w = 1; w < windows.size(); ++w) DestroyWindow(windows[w]);
  worker.Stop();
  for (int s = 0; s < kSenders; ++s) {
    ASSERT_EQ(seen[s].size(), static_cast<std::size_t>(kPerSender)) << "sender " << s;
    for (int i = 0; i < kPerSender; ++i) ASSERT_EQ(seen[s][i], i) << "sender " << s;
  }
}

TEST(Message, AProcedureThatDestroysItsWindowOnAPostedMessageRunsToItsEnd) {
  // The window's procedure (and what it holds) lives until the procedure
  // returns, even though the window is gone; later posts to it fail, and the
  // other window of the thread is served.
  auto held = std::make_shared<int>(42);
  std::atomic<int> afterDestroy{0};
  WorkerWindow worker({});
  CountingWindow other(worker.Handle());
  const HWND self = MakeWindowOnThreadOf(worker.Handle(), [&, held](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == kPing) {
      DestroyWindow(h);
      afterDestroy = *held;
    }
    return 0;
  });
  ASSERT_TRUE(PostMessageW(self, kItem, 0, 0));
  ASSERT_TRUE(PostMessageW(self, kPing, 0, 0));
  ASSERT_TRUE(PostMessageW(other.Handle(), kItem, 0, 0));
  other.WaitUntilServed();
  EXPECT_EQ(afterDestroy, 42);
  EXPECT_FALSE(IsWindow(self));
  EXPECT_FALSE(PostMessageW(self, kItem, 0, 0));
  ASSERT_TRUE(PostMessageW(other.Handle(), kItem, 0, 0));
  other.WaitUntilServed();
  EXPECT_EQ(other.Items(), 2);
  EXPECT_EQ(held.use_count(), 1);  // the destroyed window's procedure is freed
}

// Posts to `target` when freed: a dropped message's object that posts in turn.
struct PostsWhenFreed {
  static inline std::atomic<int> posted{0};
  HWND target;
  explicit PostsWhenFreed(HWND t) : target(t) {}
  ~PostsWhenFreed() {
    if (PostMessageW(target, kItem, 0, std::make_unique<Tracked>(7))) ++posted;
  }
};

TEST(Message, AnObjectDroppedByAnEndedThreadsQueueMayPostFromItsDestructor) {
  // A thread that made a window and ended without destroying it: posts to
  // the window fail and free their objects, which post to a live window.
  PostsWhenFreed::posted = 0;
  HWND orphan = nullptr;
  std::thread([&] { orphan = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, {}); }).join();
  std::atomic<int> delivered{0};
  WorkerWindow worker([&](HWND, UINT m, WPARAM, LPARAM l) -> LRESULT {
    if (m == kItem) {
      TakeLParam<Tracked>(l);
      ++delivered;
    }
    return 0;
  });
  for (int round = 0; round < 3; ++round) {
    EXPECT_FALSE(PostMessageW(orphan, kItem, 0, std::make_unique<PostsWhenFreed>(worker.Handle())));
  }
  EXPECT_EQ(PostsWhenFreed::posted, 3);
  worker.Stop();
  EXPECT_EQ(delivered, 3);
  EXPECT_EQ(Tracked::live, 0);
}

TEST(Message, SendWaitsForTheResultOfTheOwnerThread) {
  WorkerWindow worker(
      [](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT { return m == kPing ? static_cast<LRESULT>(w * 2) : 0; });
  EXPECT_EQ(SendMessageW(worker.Handle(), kPing, 21, 0), 42);
}

TEST(Message, SameThreadSendIsADirectCall) {
  DWORD handledOn = 0;
  HWND hwnd = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    handledOn = GetCurrentThreadId();
    return 7;
  });
  EXPECT_EQ(SendMessageW(hwnd, kPing, 0, 0), 7);
  EXPECT_EQ(handledOn, GetCurrentThreadId());
  DestroyWindow(hwnd);
}

TEST(Message, SentMessagesAreServedBeforePostedOnes) {
  std::vector<UINT> order;
  HANDLE blocked = CreateEventW(TRUE_, FALSE_);
  HANDLE release = CreateEventW(TRUE_, FALSE_);
  constexpr UINT kPosted = WM_APP + 3, kSent = WM_APP + 4;
  WorkerWindow worker([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == kPing) {
      SetEvent(blocked);
      WaitForSingleObject(release, INFINITE);
    } else if (m == kPosted || m == kSent) {
      order.push_back(m);
    }
    return 0;
  });
  PostMessageW(worker.Handle(), kPing, 0, 0);
  WaitForSingleObject(blocked, INFINITE);
  PostMessageW(worker.Handle(), kPosted, 0, 0);
  std::thread sender([&] { SendMessageW(worker.Handle(), kSent, 0, 0); });
  // Let the send reach the queue before the worker goes on. The queue shows
  // no count to wait on; the margin is wide because a loaded machine (the
  // whole suite in parallel) took longer than 50 ms to start the sender.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  SetEvent(release);
  sender.join();
  worker.Stop();
  EXPECT_EQ(order, (std::vector<UINT>{kSent, kPosted}));
  CloseHandle(blocked);
  CloseHandle(release);
}

TEST(Message, TwoThreadsSendingToEachOtherAtOnceBothFinish) {
  // Each window, on a ping, sends to the other one: both threads block in a
  // send at the same moment and must serve each other's send meanwhile.
  HWND windows[2] = {};
  std::atomic<int> served{0};
  auto proc = [&](int self) {
    return [&, self](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
      if (m == kPing) return SendMessageW(windows[1 - self], kItem, w, 0) + 1;
      if (m == kItem) {
        ++served;
        return static_cast<LRESULT>(w);
      }
      return 0;
    };
  };
  WorkerWindow a(proc(0)), b(proc(1));
  windows[0] = a.Handle();
  windows[1] = b.Handle();
  for (int round = 0; round < 1000; ++round) {
    LRESULT ra = 0, rb = 0;
    std::thread ta([&] { ra = SendMessageW(windows[0], kPing, 10, 0); });
    std::thread tb([&] { rb = SendMessageW(windows[1], kPing, 20, 0); });
    ta.join();
    tb.join();
    ASSERT_EQ(ra, 11);
    ASSERT_EQ(rb, 21);
  }
  EXPECT_EQ(served, 2000);
}

TEST(Message, SendToAWindowDestroyedWhileTheSenderWaitsAnswersZero) {
  HANDLE blocked = CreateEventW(TRUE_, FALSE_);
  HANDLE release = CreateEventW(TRUE_, FALSE_);
  std::atomic<bool> secondHandled{false};
  WorkerWindow worker([&](HWND h, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == kPing) {
      SetEvent(blocked);
      WaitForSingleObject(release, INFINITE);
      DestroyWindow(h);
      PostQuitMessage(0);
    }
    if (m == kItem) secondHandled = true;
    return 5;
  });
  const HWND hwnd = worker.Handle();
  std::thread first([&] { SendMessageW(hwnd, kPing, 0, 0); });
  WaitForSingleObject(blocked, INFINITE);
  LRESULT result = -1;
  std::thread second([&] { result = SendMessageW(hwnd, kItem, 0, 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  SetEvent(release);
  first.join();
  second.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(secondHandled);
  worker.Stop();
  CloseHandle(blocked);
  CloseHandle(release);
}

TEST(Message, SendToAThreadThatEndsAnswersZero) {
  auto worker = std::make_unique<WorkerWindow>(WNDPROC{});
  const HWND hwnd = worker->Handle();
  worker.reset();
  EXPECT_EQ(SendMessageW(hwnd, kPing, 0, 0), 0);
}

TEST(Message, PostQuitMessageEndsTheLoopWithItsCode) {
  int code = -1;
  std::thread t([&] {
    HWND hwnd = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
      if (m == kPing) PostQuitMessage(3);
      return 0;
    });
    PostMessageW(hwnd, kPing, 0, 0);
    code = RunMessageLoop();
    DestroyWindow(hwnd);
  });
  t.join();
  EXPECT_EQ(code, 3);
}

TEST(Message, PreTranslateFilterConsumesPostedMessages) {
  std::vector<UINT> delivered;
  HWND hwnd = CreateWindowExW(0, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    delivered.push_back(m);
    if (m == kPing) PostQuitMessage(0);
    return 0;
  });
  AddMessageFilter(hwnd, 1, [](MSG& msg) { return msg.message == kItem; });
  PostMessageW(hwnd, kItem, 0, 0);
  PostMessageW(hwnd, kPing, 0, 0);
  RunMessageLoop();
  EXPECT_EQ(delivered, (std::vector<UINT>{WM_CREATE, kPing}));
  DestroyWindow(hwnd);
}

class TimerTest : public testing::Test {
 protected:
  void SetUp() override { SetClockForTesting(&clock_); }
  void TearDown() override { SetClockForTesting(nullptr); }
  TestClock clock_;
};

TEST_F(TimerTest, ALongTimerFiresOnTheTestClockWithoutRealWaiting) {
  std::atomic<int> ticks{0};
  HANDLE fired = CreateEventW(FALSE_, FALSE_);
  WorkerWindow worker([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m == WM_TIMER && w == 186) {
      ++ticks;
      SetEvent(fired);
    }
    return 0;
  });
  ASSERT_EQ(SetTimer(worker.Handle(), 186, 180000), 186u);
  clock_.Advance(std::chrono::milliseconds(179999));
  EXPECT_EQ(WaitForSingleObject(fired, 50), WAIT_TIMEOUT);
  clock_.Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(WaitForSingleObject(fired, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(ticks, 1);
  // The next tick is a whole interval later; a killed timer stays quiet.
  clock_.Advance(std::chrono::milliseconds(180000));
  EXPECT_EQ(WaitForSingleObject(fired, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(KillTimer(worker.Handle(), 186));
  EXPECT_FALSE(KillTimer(worker.Handle(), 186));
  clock_.Advance(std::chrono::milliseconds(360000));
  EXPECT_EQ(WaitForSingleObject(fired, 50), WAIT_TIMEOUT);
  EXPECT_EQ(ticks, 2);
  CloseHandle(fired);
}

TEST_F(TimerTest, SleepReturnsWhenTheTestClockHasMoved) {
  const auto start = clock_.Now();
  std::atomic<bool> woke{false};
  std::chrono::milliseconds wokeAt{0};
  std::thread sleeper([&] {
    Sleep(200);
    wokeAt = clock_.Now();
    woke = true;
  });
  while (!woke) {
    clock_.Advance(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sleeper.join();
  EXPECT_GE(wokeAt - start, std::chrono::milliseconds(200));
}

}  // namespace
