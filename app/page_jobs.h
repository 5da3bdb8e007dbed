#pragma once
// Page calls that take long run as page jobs: each on a worker thread of its
// own, one at a time under the page-job lock, so that a job never meets
// another (the signing library is not safe for two callers), in the order
// they were started (a page's second signing call builds on its first). At
// close no new job starts and the owner waits for the ones already started.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "win32/critical_section.h"

// The page-job lock: held by a job from before its handler starts until its
// record is gone. Exists while the main window does.
extern win32::CRITICAL_SECTION* g_csJsJob;

class CPageJobs {
 public:
  CPageJobs();
  ~CPageJobs();  // waits for the jobs that were started
  CPageJobs(const CPageJobs&) = delete;
  CPageJobs& operator=(const CPageJobs&) = delete;

  // Starts `job` on a new thread; it runs when the lock is free and the jobs
  // started before it have run. False (and
  // nothing runs) after Close or when no thread could be made.
  bool Start(std::function<void()> job);
  // No job starts from now on; waits until every started one has ended.
  void Close();
  // As Close, but waits at most `limit`, serving what the jobs send to the
  // calling thread meanwhile. True when every job ended; the others still
  // run (the owner's final Close waits for them).
  bool Close(std::chrono::milliseconds limit);
  int Running() const;

 private:
  win32::CRITICAL_SECTION m_lock;
  mutable std::mutex m_stateLock;
  std::condition_variable m_ended;
  int m_running = 0;
  // The jobs started and not yet taken, oldest first: each thread, once it
  // holds the lock, runs the oldest, whichever thread was started for it.
  struct Queued {
    std::uint64_t id;
    std::function<void()> job;
  };
  std::deque<Queued> m_queue;
  std::uint64_t m_nextId = 0;
  bool m_closed = false;
};
