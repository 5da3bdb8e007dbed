/*
 * Tests the event, thread, critical section and interlocked functions, driving them from
 * std::thread workers and checking counts and wait results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win32/critical_section.h"
#include "win32/kernel_object.h"
#include "win32/thread.h"

namespace {

using namespace win32;

// One row per reset kind and initial state: the expected result of a zero-timeout wait, then of a
// 10 ms wait.
struct EventCase {
  BOOL manualReset;
  BOOL initial;
  DWORD firstWait;
  DWORD secondWait;
};

class EventTest : public testing::TestWithParam<EventCase> {};

TEST_P(EventTest, WaitsFollowTheResetKind) {
  const auto& c = GetParam();
  HANDLE event = CreateEventW(c.manualReset, c.initial);
  EXPECT_EQ(WaitForSingleObject(event, 0), c.firstWait);
  EXPECT_EQ(WaitForSingleObject(event, 10), c.secondWait);
  CloseHandle(event);
}

// An auto-reset event that starts set is consumed by the first wait, so the second times out. A
// manual-reset event stays set for both waits. An unset event times out both times.
INSTANTIATE_TEST_SUITE_P(Kinds, EventTest,
                         testing::Values(EventCase{FALSE_, TRUE_, WAIT_OBJECT_0, WAIT_TIMEOUT},
                                         EventCase{TRUE_, TRUE_, WAIT_OBJECT_0, WAIT_OBJECT_0},
                                         EventCase{FALSE_, FALSE_, WAIT_TIMEOUT, WAIT_TIMEOUT},
                                         EventCase{TRUE_, FALSE_, WAIT_TIMEOUT, WAIT_TIMEOUT}));

TEST(Event, AutoResetLetsOneWaiterThroughPerSet) {
  HANDLE event = CreateEventW(FALSE_, FALSE_);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      // The 2000 ms timeout lets the waiters that were not released return, so the joins below
      // finish.
      if (WaitForSingleObject(event, 2000) == WAIT_OBJECT_0) ++through;
    });
  }
  SetEvent(event);
  SetEvent(event);
  for (auto& t : waiters) t.join();
  // Two sets, three waiters: at most two got through (a set on an already
  // signalled event is not counted twice), at least one.
  EXPECT_GE(through, 1);
  EXPECT_LE(through, 2);
  CloseHandle(event);
}

TEST(Event, ResetClearsAManualEvent) {
  HANDLE event = CreateEventW(TRUE_, TRUE_);
  ResetEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

// A suspended thread must not run until ResumeThread, and its handle becomes signalled when it
// ends.
TEST(Thread, SuspendedThreadRunsOnlyAfterResumeAndCanBeJoined) {
  std::atomic<bool> ran{false};
  HANDLE thread = BeginThread(
      [&]() -> DWORD {
        ran = true;
        return 17;
      },
      ThreadStart::Suspended);
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  EXPECT_FALSE(ran);
  // ResumeThread returns the previous suspend count, which is 1 for a thread started suspended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // The lambda's return value becomes the thread's exit code.
  EXPECT_EQ(code, 17u);
  CloseHandle(thread);
}

TEST(Thread, ClosingTheHandleLeavesTheThreadRunning) {
  HANDLE done = CreateEventW(TRUE_, FALSE_);
  // The handle is closed at once. The thread must still run and set the event.
  CloseHandle(BeginThread(
      [done]() -> DWORD {
        SetEvent(done);
        return 0;
      },
      ThreadStart::Running));
  // 30 s is only an upper bound against a hang.
  EXPECT_EQ(WaitForSingleObject(done, 30000), WAIT_OBJECT_0);
  CloseHandle(done);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  LONG counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) {
        // The second enter on the same thread must not block. The total of 4 × 1000 = 4000 holds
        // only if no two threads increment at once.
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4000);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, CountersAndExchanges) {
  LONG value = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) InterlockedIncrement(&value);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(value, 4000);
  EXPECT_EQ(InterlockedDecrement(&value), 3999);
  EXPECT_EQ(InterlockedExchange(&value, 5), 3999);
  // The comparand 4 differs from the current 5, so nothing is stored and 5 is returned.
  EXPECT_EQ(InterlockedCompareExchange(&value, 9, 4), 5);
  // The comparand matches 5, so 9 is stored and the old 5 is returned.
  EXPECT_EQ(InterlockedCompareExchange(&value, 9, 5), 5);
  EXPECT_EQ(value, 9);
}

}  // namespace
