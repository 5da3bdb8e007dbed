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

TEST(Message, SendWaitsForTheResultOfTheOwnerThread) {
  WorkerWindow worker([](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    return m == kPing ? static_cast<LRESULT>(w * 2) : 0;
  });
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
  EXPECT_EQ(WaitForSingleObject(fired, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ticks, 1);
  // The next tick is a whole interval later; a killed timer stays quiet.
  clock_.Advance(std::chrono::milliseconds(180000));
  EXPECT_EQ(WaitForSingleObject(fired, 5000), WAIT_OBJECT_0);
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
