// Page jobs: one at a time, in threads of their own; a closed set of jobs
// starts nothing and its close waits for the jobs already started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/page_jobs.h"

namespace {

using namespace std::chrono_literals;

// Four jobs each count how many are inside at once, and `most` keeps the highest count seen. Each
// job sleeps 20 ms inside, which gives any overlap time to show, so `most` at 1 proves the jobs
// ran one at a time.
TEST(PageJobs, JobsStartedTogetherNeverOverlap) {
  CPageJobs jobs;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(jobs.Start([&] {
      const int now = ++inside;
      most = std::max(most.load(), now);
      std::this_thread::sleep_for(20ms);
      --inside;
      ++done;
    }));
  }
  // An unbounded Close returns only after every started job has ended, so `done` is read without a
  // wait of its own.
  jobs.Close();
  EXPECT_EQ(done, 4);
  EXPECT_EQ(most, 1);
  EXPECT_EQ(jobs.Running(), 0);
}

TEST(PageJobs, CloseWaitsForTheRunningJobAndRefusesNewOnes) {
  CPageJobs jobs;
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
  ASSERT_TRUE(jobs.Start([&] {
    started = true;
    std::this_thread::sleep_for(100ms);
    finished = true;
  }));
  while (!started) std::this_thread::sleep_for(1ms);
  jobs.Close();
  EXPECT_TRUE(finished);
  bool ran = false;
  EXPECT_FALSE(jobs.Start([&] { ran = true; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ran);
}

TEST(PageJobs, ABoundedCloseReturnsWhileAJobWaitsAndRefusesNewOnes) {
  CPageJobs jobs;
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  ASSERT_TRUE(jobs.Start([&] {
    while (!release) std::this_thread::sleep_for(1ms);
    finished = true;
  }));
  const auto start = std::chrono::steady_clock::now();
  // The job spins until `release`, so a 100 ms bound runs out and Close answers false. The set is
  // closed all the same: Start refuses, and the running job still counts in Running().
  EXPECT_FALSE(jobs.Close(100ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(jobs.Start([] {}));
  EXPECT_EQ(jobs.Running(), 1);
  release = true;
  EXPECT_TRUE(jobs.Close(5s));
  EXPECT_TRUE(finished);
}

TEST(PageJobs, AJobThatThrowsLeavesTheLockFree) {
  CPageJobs jobs;
  // The job throws. The next job still runs, so a throw does not leave the jobs' lock held.
  ASSERT_TRUE(jobs.Start([] { throw std::runtime_error("broken job"); }));
  std::atomic<bool> ran{false};
  ASSERT_TRUE(jobs.Start([&] { ran = true; }));
  jobs.Close();
  EXPECT_TRUE(ran);
}

TEST(PageJobs, TheLockIsKnownWhileTheJobsExist) {
  {
    CPageJobs jobs;
    // The global lock is set while a CPageJobs exists and back to null once it is destroyed.
    EXPECT_NE(g_csJsJob, nullptr);
  }
  EXPECT_EQ(g_csJsJob, nullptr);
}

}  // namespace
