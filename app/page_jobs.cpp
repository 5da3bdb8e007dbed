#include "app/page_jobs.h"

#include <exception>
#include <string>

#include "core/logger.h"
#include "win32/code_page.h"
#include "win32/kernel_object.h"
#include "win32/message_loop.h"
#include "win32/thread.h"

win32::CRITICAL_SECTION* g_csJsJob = nullptr;

CPageJobs::CPageJobs() {
  win32::InitializeCriticalSection(&m_lock);
  g_csJsJob = &m_lock;
}

CPageJobs::~CPageJobs() {
  Close();
  if (g_csJsJob == &m_lock) g_csJsJob = nullptr;
  win32::DeleteCriticalSection(&m_lock);
}

bool CPageJobs::Start(std::function<void()> job) {
  std::uint64_t id = 0;
  {
    std::lock_guard state(m_stateLock);
    if (m_closed) return false;
    ++m_running;
    id = m_nextId++;
    m_queue.push_back({id, std::move(job)});
  }
  win32::HANDLE thread = win32::BeginThread(
      [this]() mutable -> win32::DWORD {
        win32::EnterCriticalSection(&m_lock);
        std::function<void()> job;
        {
          std::lock_guard state(m_stateLock);
          if (!m_queue.empty()) {
            job = std::move(m_queue.front().job);
            m_queue.pop_front();
          }
        }
        try {
          if (job) job();
        } catch (const std::exception& error) {
          // A job's failure stays on its thread.
          WriteLog(L"CBrowserWnd::RunPageJob", win32::Utf8ToWideLossy(error.what()));
        }
        // The job's record goes before the lock is left and before a closing
        // owner may go on.
        job = nullptr;
        win32::LeaveCriticalSection(&m_lock);
        std::lock_guard state(m_stateLock);
        --m_running;
        m_ended.notify_all();
        return 0;
      },
      win32::ThreadStart::Running);
  if (!thread) {
    std::lock_guard state(m_stateLock);
    // Unless another thread took it already (and one of theirs finds none).
    std::erase_if(m_queue, [id](const Queued& queued) { return queued.id == id; });
    --m_running;
    m_ended.notify_all();
    return false;
  }
  win32::CloseHandle(thread);
  return true;
}

void CPageJobs::Close() {
  std::unique_lock state(m_stateLock);
  m_closed = true;
  m_ended.wait(state, [this] { return m_running == 0; });
}

bool CPageJobs::Close(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock state(m_stateLock);
  m_closed = true;
  while (m_running != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    state.unlock();
    // A job may be waiting for this thread (a window call of its answer).
    win32::ServeSentMessages();
    state.lock();
    m_ended.wait_for(state, std::chrono::milliseconds(2), [this] { return m_running == 0; });
  }
  return true;
}

int CPageJobs::Running() const {
  std::lock_guard state(m_stateLock);
  return m_running;
}
