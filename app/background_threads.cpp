#include "app/background_threads.h"

#include <atomic>
#include <cassert>
#include <exception>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "core/logger.h"
#include "core/reboot.h"
#include "core/utility.h"
#include "update/update.h"
#include "update/update_workers.h"
#include "win32/child_process.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

// A worker thread with its running mark. The mark is set before the thread
// runs and cleared by the thread itself as its very last step.
struct Worker {
  std::thread thread;
  std::atomic<bool> running{false};
};

}  // namespace

// What the threads share with the window: kept alive by every thread, so a
// thread let go at the end still has it.
struct CBackgroundThreads::Shared {
  explicit Shared(IBackgroundHost* h, std::shared_ptr<IInputProtectDrivers> d) : host(h), drivers(std::move(d)) {}

  // Calls `call` with the host while the link holds; `whenCut` otherwise.
  template <class Call, class Result>
  Result With(Call call, Result whenCut) {
    std::shared_lock lock(linkLock);
    if (host == nullptr || stopping.load()) return whenCut;
    return call(*host);
  }
  void Do(const std::function<void(IBackgroundHost&)>& call) {
    With(
        [&](IBackgroundHost& h) {
          call(h);
          return 0;
        },
        0);
  }

  std::shared_mutex linkLock;
  IBackgroundHost* host;  // under linkLock; null once cut
  const std::shared_ptr<IInputProtectDrivers> drivers;
  std::atomic<bool> stopping{false};

  // What the prompt thread is to ask, under stateLock.
  std::mutex stateLock;
  bool exitPending = false;
  bool verifyFailed = false;
  std::wstring downloadPath;

  Worker prompt;
  Worker driverCheck;
};

namespace {

// Runs `body` on `worker`'s thread; false when one runs.
template <class Body>
bool StartWorker(Worker& worker, const wchar_t* tag, Body body) {
  if (worker.running.load()) return false;
  if (worker.thread.joinable()) worker.thread.join();  // ended already
  worker.running = true;
  worker.thread = std::thread([&worker, tag, body = std::move(body)]() mutable {
    try {
      body();
    } catch (const std::exception& error) {
      WriteLog(tag, win32::Utf8ToWideLossy(error.what()));
    }
    worker.running = false;
  });
  return true;
}

// The folder and the file name of a path (the last "/" or "\" divides them;
// without one, no folder and the whole text as the name).
std::pair<std::wstring, std::wstring> SplitPath(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  if (slash == std::wstring::npos) return {L"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

bool WaitServing(const std::atomic<bool>& running, std::chrono::steady_clock::time_point deadline) {
  while (running.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    win32::ServeSentMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void JoinOrLetGo(Worker& worker, bool ended, const wchar_t* what) {
  if (!worker.thread.joinable()) return;
  if (ended) {
    worker.thread.join();
  } else {
    WriteLog(L"CBackgroundThreads::StopAll", std::wstring(what) + L" did not end in time; it is let go");
    worker.thread.detach();
  }
}

void RunPromptThread(CBackgroundThreads::Shared& s);
void RunDriverCheckThread(CBackgroundThreads::Shared& s);

}  // namespace

CBackgroundThreads::CBackgroundThreads(IBackgroundHost& host, std::shared_ptr<IInputProtectDrivers> drivers)
    : m_shared(std::make_shared<Shared>(&host, std::move(drivers))) {}

CBackgroundThreads::~CBackgroundThreads() {
  if (!m_stopped) StopAll(kStopLimit);
}

bool CBackgroundThreads::StartPrompt() {
  assert(win32::IsMainThread());
  if (m_shared->stopping.load()) return false;
  std::shared_ptr<Shared> shared = m_shared;
  return StartWorker(m_shared->prompt, L"CBrowserWnd::RunPromptThread", [shared] { RunPromptThread(*shared); });
}

bool CBackgroundThreads::DownloadComplete(const std::wstring& path) {
  {
    std::lock_guard lock(m_shared->stateLock);
    m_shared->downloadPath = path;
  }
  return StartPrompt();
}

bool CBackgroundThreads::ExitDuringDownload() {
  {
    std::lock_guard lock(m_shared->stateLock);
    m_shared->exitPending = true;
  }
  return StartPrompt();
}

bool CBackgroundThreads::VerifyFailed() {
  {
    std::lock_guard lock(m_shared->stateLock);
    m_shared->verifyFailed = true;
  }
  return StartPrompt();
}

bool CBackgroundThreads::StartDriverCheck() {
  assert(win32::IsMainThread());
  if (m_shared->stopping.load()) return false;
  std::shared_ptr<Shared> shared = m_shared;
  return StartWorker(m_shared->driverCheck, L"CBrowserWnd::RunDriverCheckThread",
                     [shared] { RunDriverCheckThread(*shared); });
}

bool CBackgroundThreads::ExitPending() const {
  std::lock_guard lock(m_shared->stateLock);
  return m_shared->exitPending;
}

bool CBackgroundThreads::PromptRunning() const { return m_shared->prompt.running.load(); }
bool CBackgroundThreads::DriverCheckRunning() const { return m_shared->driverCheck.running.load(); }

bool CBackgroundThreads::StopAll(std::chrono::milliseconds limit) {
  m_stopped = true;
  Shared& s = *m_shared;
  s.stopping = true;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const bool promptEnded = WaitServing(s.prompt.running, deadline);
  const bool checkEnded = WaitServing(s.driverCheck.running, deadline);
  {
    // A thread inside a window call may be waiting for this thread: serve
    // it until it has left, then no thread reaches the window any more.
    std::unique_lock lock(s.linkLock, std::defer_lock);
    while (!lock.try_lock()) {
      win32::ServeSentMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    s.host = nullptr;
  }
  JoinOrLetGo(s.prompt, promptEnded, L"the prompt thread");
  JoinOrLetGo(s.driverCheck, checkEnded, L"the driver check");
  return promptEnded && checkEnded;
}

namespace {

std::wstring Text(const wchar_t* key) { return UpdateText(key); }

void AskExitDuringDownload(CBackgroundThreads::Shared& s) {
  const int answer =
      s.With([](IBackgroundHost& h) { return h.AskPrompt(Text(L"IDL_MSG_UPDATE_DOWNLOADING_EXIT"), 1); }, -1);
  {
    // Answered: a later finished download asks its own question again, and
    // only a new close during a download asks this one.
    std::lock_guard lock(s.stateLock);
    s.exitPending = false;
  }
  if (answer == 1) {
    CUpdateWorkers::Get().SetDownloading(false);
    s.Do([](IBackgroundHost& h) {
      h.EndProgress();
      h.CloseOrHide();
    });
  } else if (answer == 0) {
    s.Do([](IBackgroundHost& h) {
      h.HideProgress();
      h.Minimize();
    });
  }
}

void ShowVerifyFailedMsg(CBackgroundThreads::Shared& s) {
  const int answer = s.With(
      [](IBackgroundHost& h) {
        h.ShowCoverHideProgress();
        return h.AskPrompt(Text(L"IDL_SITECERT_VERIFY_FAILED"), 10);
      },
      0);
  if (answer != 1) return;
  WriteLog(L"CBrowserWnd::ShowVerifyFailedMsg", L"sendmsg WM_JS_CLOSE");
  s.Do([](IBackgroundHost& h) { h.CloseProgram(); });
}

void OfferDownloadFolder(CBackgroundThreads::Shared& s, const std::wstring& path) {
  const auto [folder, name] = SplitPath(path);
  const int answer = s.With(
      [&name](IBackgroundHost& h) {
        if (!h.HasPromptBox()) return 0;
        return h.AskPrompt(name + L" " + Text(L"IDL_MSG_FILE_DOWNLOAD_COMPLETE_OPEN"), 1);
      },
      0);
  // The file manager opens the folder: one argument, never a shell. A path
  // without a folder has nothing to open.
  if (answer == 1 && !folder.empty() && !s.stopping.load()) win32::ShellExecuteExW(L"open", folder, {});
}

void RunPromptThread(CBackgroundThreads::Shared& s) {
  bool exitPending = false;
  bool verifyFailed = false;
  std::wstring path;
  {
    std::lock_guard lock(s.stateLock);
    exitPending = s.exitPending;
    verifyFailed = s.verifyFailed;
    path = s.downloadPath;
  }
  if (exitPending) {
    AskExitDuringDownload(s);
  } else if (verifyFailed) {
    ShowVerifyFailedMsg(s);
  } else {
    OfferDownloadFolder(s, path);
  }
}

void RunDriverCheckThread(CBackgroundThreads::Shared& s) {
  const int state = s.drivers ? s.drivers->InstallInputProtectDrivers() : DRIVER_STATE_OK;
  const wchar_t* text = nullptr;
  switch (state) {
    case DRIVER_STATE_NO_PERMISSION:
      text = L"IDL_MSG_INSUFFICIENT_PERMISSIONS";
      break;
    case DRIVER_STATE_RESTART:
      text = L"IDL_MSG_DRIVE_UPDATED_RESTART";
      break;
    case DRIVER_STATE_REBOOT:
      text = L"IDL_MSG_DRIVE_UPDATED_REBOOT";
      break;
    default:
      return;
  }
  win32::HWND window = nullptr;
  const int answer = s.With(
      [&](IBackgroundHost& h) {
        window = h.MainWindowHandle();
        return h.AskPrompt(Text(text), 1);
      },
      0);
  if (answer != 1 || s.stopping.load()) return;
  if (state == DRIVER_STATE_REBOOT) {
    EnableShutdownPrivilege();
    RebootSystem();
  } else {
    // The elevated start asks the window to close the program; the close
    // waits for this thread no longer than its limit.
    CUtility::SelfElevate(window);
  }
}

}  // namespace
