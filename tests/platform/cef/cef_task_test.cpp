// The named threads and posted tasks of the browser layer.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser_fixture.h"
#include "cef/cef_task.h"

namespace cef_test {
namespace {

class Recorder : public CefTask {
 public:
  Recorder(CefThreadId thread, std::string name, std::vector<std::string>* log, std::mutex* mutex)
      : thread_(thread), name_(std::move(name)), log_(log), mutex_(mutex) {}
  void Execute() override {
    std::lock_guard<std::mutex> lock(*mutex_);
    log_->push_back(name_ + (CefCurrentlyOn(thread_) ? "" : " on the wrong thread"));
  }

 private:
  CefThreadId thread_;
  std::string name_;
  std::vector<std::string>* log_;
  std::mutex* mutex_;
  IMPLEMENT_REFCOUNTING(Recorder);
};

TEST(CefTaskTest, TasksRunOnTheirThreadInPostingOrder) {
  std::vector<std::string> log;
  std::mutex mutex;
  const struct {
    CefThreadId thread;
    const char* name;
  } threads[] = {{TID_UI, "ui"}, {TID_IO, "io"}, {TID_FILE, "file"}};
  for (const auto& t : threads) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(CefPostTask(t.thread, new Recorder(t.thread, std::string(t.name) + std::to_string(i), &log, &mutex)));
    }
  }
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return log.size() == 9;
  }));
  for (const auto& t : threads) {
    std::vector<std::string> mine;
    for (const std::string& entry : log) {
      if (entry.rfind(t.name, 0) == 0) mine.push_back(entry);
    }
    const std::string n = t.name;
    EXPECT_EQ(mine, (std::vector<std::string>{n + "0", n + "1", n + "2"}));
  }
}

TEST(CefTaskTest, ClosuresKeepThePostingOrderWithTasks) {
  std::vector<std::string> log;
  std::mutex mutex;
  for (const CefThreadId thread : {TID_UI, TID_IO}) {
    log.clear();
    ASSERT_TRUE(CefPostTask(thread, new Recorder(thread, "task", &log, &mutex)));
    ASSERT_TRUE(CefPostTask(thread, [&, thread] {
      std::lock_guard<std::mutex> lock(mutex);
      log.push_back(CefCurrentlyOn(thread) ? "closure" : "closure on the wrong thread");
    }));
    ASSERT_TRUE(CefPostTask(thread, new Recorder(thread, "task", &log, &mutex)));
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex);
      return log.size() == 3;
    }));
    EXPECT_EQ(log, (std::vector<std::string>{"task", "closure", "task"})) << thread;
  }
}

TEST(CefTaskTest, ClosureForAThreadNotRunningIsDroppedAtOnce) {
  // The browser process has no renderer thread.
  auto captured = std::make_shared<int>(0);
  bool ran = false;
  EXPECT_FALSE(CefPostTask(TID_RENDERER, [captured, &ran] { ran = true; }));
  EXPECT_EQ(captured.use_count(), 1);
  EXPECT_FALSE(CefPostTask(TID_UI, std::function<void()>()));
  EXPECT_FALSE(ran);
}

TEST(CefTaskTest, OnlyTheMainThreadIsTheUiThread) {
  EXPECT_TRUE(CefCurrentlyOn(TID_UI));
  EXPECT_FALSE(CefCurrentlyOn(TID_IO));
  EXPECT_FALSE(CefCurrentlyOn(TID_FILE));
}

TEST(CefTaskTest, DelayedTaskWaitsItsTime) {
  // The task without a delay, posted after the delayed one, comes first:
  // the delay is long beside the pauses a busy machine gives either thread.
  constexpr gint64 kDelayMs = 1000;
  std::vector<std::string> log;
  std::mutex mutex;
  const gint64 start = g_get_monotonic_time();
  ASSERT_TRUE(CefPostDelayedTask(TID_IO, new Recorder(TID_IO, "late", &log, &mutex), kDelayMs));
  ASSERT_TRUE(CefPostTask(TID_IO, new Recorder(TID_IO, "early", &log, &mutex)));
  const gint64 earlyPosted = g_get_monotonic_time();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return log.size() == 2;
  }));
  EXPECT_GE(g_get_monotonic_time() - start, kDelayMs * 1000);
  // Held up past the delay before posting the second, both were due at once.
  if (earlyPosted - start < kDelayMs * 1000) {
    EXPECT_EQ(log, (std::vector<std::string>{"early", "late"}));
  }
}

TEST(CefTaskTest, WrongThreadStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(CEF_REQUIRE_IO_THREAD(), "must run on TID_IO");
}

}  // namespace
}  // namespace cef_test
