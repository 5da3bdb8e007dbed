/*
 * Checks TimestampKeySource and MakeTimestampKey, whose keys are the decimal text of a millisecond
 * clock value. A key that would not be above the last one becomes the last key plus one, so keys
 * keep growing when the clock repeats or goes back. The source is fed a fixed or hand-set clock so
 * each key can be predicted exactly. The same rule is then checked under eight threads, and the
 * process keys are checked against the system clock.
 */
#include "bridge/callback_key.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

long long NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(CallbackKeyTest, TwoCallsInOneMillisecondGetTwoKeys) {
  // With the clock stuck at 1700000000000, each call after the first is one above the previous
  // key, not the clock.
  TimestampKeySource source([] { return 1700000000000LL; });
  EXPECT_EQ(source.Next(), "1700000000000");
  EXPECT_EQ(source.Next(), "1700000000001");
  EXPECT_EQ(source.Next(), "1700000000002");
}

TEST(CallbackKeyTest, KeysFollowTheClockAndNeverGoBack) {
  long long now = 5000;
  TimestampKeySource source([&] { return now; });
  EXPECT_EQ(source.Next(), "5000");
  now = 7000;
  EXPECT_EQ(source.Next(), "7000");
  now = 6000;  // the clock was set back
  // The clock gave 6000, but the last key was 7000, so the key is 7000 + 1.
  EXPECT_EQ(source.Next(), "7001");
}

TEST(CallbackKeyTest, KeysAreUniqueAcrossThreads) {
  TimestampKeySource source([] { return 42LL; });
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<std::string>> keys(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) keys[t].push_back(source.Next());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& list : keys) all.insert(list.begin(), list.end());
  // 8 threads × 2000 calls = 16000 keys from a clock stuck at 42, and the set holds them only if
  // no two are equal.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(CallbackKeyTest, ProcessKeysAreEpochMilliseconds) {
  const long long before = NowMillis();
  const long long first = std::stoll(MakeTimestampKey());
  const long long second = std::stoll(MakeTimestampKey());
  EXPECT_GE(first, before);
  EXPECT_GT(second, first);
  // One millisecond of slack, since the second key may be pushed one past the clock when both
  // calls fall in the same millisecond.
  EXPECT_LE(second, NowMillis() + 1);
}

}  // namespace
