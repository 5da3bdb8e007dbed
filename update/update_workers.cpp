/*
 * Runs the update check and the patch batch on their own threads, starting each only when none of
 * its kind runs and no stop is pending. The batch thread takes patches one at a time from the
 * shared queue, downloads or reuses each, verifies it and records it. After the last patch it
 * shows the outcome through the link. StopAll raises the stop flag, waits for both threads while
 * serving their sent messages, cuts the link, and then joins or detaches each thread.
 */
#include "update/update_workers.h"

#include <unistd.h>

#include "core/download.h"
#include "core/logger.h"
#include "core/url_for_log.h"
#include "update/update_answer.h"
#include "update/update_records.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"

namespace {

constexpr int kDownloadTimeoutMs = 60000;
constexpr std::chrono::milliseconds kBeforeRestart{1000};
constexpr wchar_t kTag[] = L"CUpdate::RunPatchDownLoad";

// Waits until `running` is false, up to `deadline`, serving what workers send
// to the calling thread meanwhile. False on time-out.
bool WaitServing(const std::atomic<bool>& running, std::chrono::steady_clock::time_point deadline) {
  // Serving sent messages lets a worker that is blocked in a cross-thread window call finish, so
  // the wait does not lock up.
  while (running.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    win32::ServeSentMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void JoinOrLetGo(std::thread& thread, bool ended, const wchar_t* what) {
  if (!thread.joinable()) return;
  if (ended) {
    thread.join();
  } else {
    // It reaches no window any more (the link is cut) and owns nothing of
    // the window's: it ends on its own when its transfer does.
    WriteLog(L"CUpdateWorkers::StopAll", std::wstring(what) + L" did not end in time; it is let go");
    thread.detach();
  }
}

}  // namespace

CUpdateWorkers& CUpdateWorkers::Get() {
  static CUpdateWorkers* workers = new CUpdateWorkers();  // lives to the process's end, for let-go workers
  return *workers;
}

void CUpdateWorkers::Attach(IUpdateUi* ui) {
  std::lock_guard lock(m_lock);
  m_ui = std::make_shared<CUpdateUiLink>(ui);
  m_stopping = false;
}

bool CUpdateWorkers::StartCheck(std::function<void(std::shared_ptr<CUpdateUiLink>)> check) {
  std::lock_guard lock(m_lock);
  if (m_stopping || m_checkRunning) return false;
  if (m_checkThread.joinable()) m_checkThread.join();  // ended already
  m_checkRunning = true;
  // With no window attached, the worker gets a link with no window side, whose calls answer
  // defaults; check is never handed a null link.
  std::shared_ptr<CUpdateUiLink> ui = m_ui ? m_ui : std::make_shared<CUpdateUiLink>(nullptr);
  m_checkThread = std::thread([this, ui, check = std::move(check)] {
    try {
      check(ui);
    } catch (const std::exception& error) {
      WriteLog(L"CBrowserWnd::RunUpdateThread", win32::Utf8ToWideLossy(error.what()));
    }
    m_checkRunning = false;
  });
  return true;
}

bool CUpdateWorkers::StartPatchBatch(std::deque<UpdateItem> patches, bool forced) {
  std::lock_guard lock(m_lock);
  if (m_stopping || m_batchStarted || patches.empty()) return false;
  if (m_batchThread.joinable()) m_batchThread.join();  // ended already
  // Everything the batch's end depends on is in place before its thread
  // runs, so a batch that ends at once still ends.
  m_patchesLeft = static_cast<int>(patches.size());
  m_patches = std::move(patches);
  m_batchStarted = true;
  m_batchOk = true;
  m_batchForced = forced;
  m_downloading = true;
  m_batchThreadRunning = true;
  std::shared_ptr<CUpdateUiLink> ui = m_ui ? m_ui : std::make_shared<CUpdateUiLink>(nullptr);
  m_batchThread = std::thread([this, ui] {
    try {
      RunBatch(*ui);
    } catch (const std::exception& error) {
      WriteLog(L"PatchDownloadThread", win32::Utf8ToWideLossy(error.what()));
    }
    {
      // The batch state is cleared before the running flag, so once StopAll sees the thread end,
      // BatchRunning already reports false.
      std::lock_guard end(m_lock);
      m_batchStarted = false;
      m_patches.clear();
    }
    m_batchThreadRunning = false;
  });
  return true;
}

bool CUpdateWorkers::BatchRunning() const {
  std::lock_guard lock(m_lock);
  return m_batchStarted;
}

int CUpdateWorkers::PatchesLeft() const {
  std::lock_guard lock(m_lock);
  return m_patchesLeft;
}

void CUpdateWorkers::RunBatch(CUpdateUiLink& ui) {
  for (;;) {
    UpdateItem item;
    {
      std::lock_guard lock(m_lock);
      // A stop ends the loop only between patches; the patch in hand runs to its end first.
      if (m_patches.empty() || m_stopping) break;
      item = std::move(m_patches.front());
      m_patches.pop_front();
    }
    if (!RunPatch(ui, item)) {
      std::lock_guard lock(m_lock);
      m_batchOk = false;
    }
    // Each patch is counted whether it succeeded or not, so the batch always reaches its end and
    // reports any failure through m_batchOk.
    OnPatchDownloaded(ui);
  }
  m_downloading = false;
}

bool CUpdateWorkers::RunPatch(CUpdateUiLink& ui, const UpdateItem& item) {
  if (item.url.empty()) return false;
  const std::wstring name = FileNameOfUrl(item.url);
  if (!IsUpdateFileName(name)) {
    WriteLog(kTag, L"no plain file name: " + UrlForLog(item.url));
    return false;
  }
  const std::wstring target = UpdateFilePath(name);
  const std::string native = win32::NativePath(target);
  // A present file whose digest matches is reused without a download. A present file that fails
  // the check is deleted first.
  const bool present = access(native.c_str(), F_OK) == 0 && VerifyUpdateFile(target, item.sha1digest);
  if (!present) {
    unlink(native.c_str());
    WriteLog(kTag, UrlForLog(item.url));
    // The link acts as the progress sink here, so progress reaches the window, and a stop or a cut
    // ends the transfer at its next block.
    if (DownloadFile(item.url, target, &ui, L"", kDownloadTimeoutMs) != 1) return false;
    if (!VerifyUpdateFile(target, item.sha1digest)) {
      WriteLog(kTag, L"the patch does not match its digest: deleted " + name);
      unlink(native.c_str());
      return false;
    }
  }
  bool forced = false;
  {
    std::lock_guard lock(m_lock);
    forced = m_batchForced;
  }
  if (forced) ui.OnDownloadProgress(100, std::make_unique<std::wstring>(name));
  return RecordPatchFile(name);
}

void CUpdateWorkers::OnPatchDownloaded(CUpdateUiLink& ui) {
  {
    std::lock_guard lock(m_lock);
    // Only the decrement that reaches zero ends the batch.
    if (--m_patchesLeft != 0 || !m_batchStarted) return;
  }
  EndBatch(ui);
}

void CUpdateWorkers::EndBatch(CUpdateUiLink& ui) {
  m_downloading = false;
  bool ok = true;
  bool forced = false;
  {
    std::lock_guard lock(m_lock);
    ok = m_batchOk;
    forced = m_batchForced;
  }
  // Failure takes precedence over forced. A forced batch restarts elevated after a one-second
  // pause that a stop cuts short. Otherwise the user is asked, and only OK (1) restarts.
  if (!ok) {
    ui.Call(&IUpdateUi::EndProgress);
    ui.Call(&IUpdateUi::ShowTip, UpdateText(L"IDL_MSG_PATCH_DOWNLOAD_FAILED_RETRY"), 0,
            UpdateText(L"IDL_MSG_TITLE_PROMPT"), false);
    ui.Call(&IUpdateUi::ShowCover, false);
  } else if (forced) {
    ui.Call(&IUpdateUi::ProgressDone, UpdateText(L"IDL_MSG_PATCH_DOWNLOAD_COMPLETE_RESTART"));
    if (PauseUnlessStopped(kBeforeRestart)) ui.Call(&IUpdateUi::RestartIntoUpdater, L"runas");
  } else if (ui.Call(&IUpdateUi::ShowTip, UpdateText(L"IDL_MSG_PATCH_DOWNLOAD_COMPLETE_EXIT_UPDATE"), 1,
                     UpdateText(L"IDL_MSG_TITLE_PROMPT"), true) == 1) {
    ui.Call(&IUpdateUi::RestartIntoUpdater, L"runas");
  } else {
    ui.Call(&IUpdateUi::EndProgress);
  }
}

bool CUpdateWorkers::PauseUnlessStopped(std::chrono::milliseconds time) {
  std::unique_lock lock(m_lock);
  // The predicate is true on a stop, so wait_for then returns true and this function returns
  // false; a plain time-out returns true.
  return !m_changed.wait_for(lock, time, [this] { return m_stopping.load(); });
}

bool CUpdateWorkers::StopAll(std::chrono::milliseconds limit) {
  std::shared_ptr<CUpdateUiLink> ui;
  {
    std::lock_guard lock(m_lock);
    m_stopping = true;
    ui = m_ui;
  }
  m_changed.notify_all();
  // A transfer in progress ends at its next block rather than at its end.
  if (ui) ui->RequestStop();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Both waits share one deadline, so the whole wait is bounded by limit. If the check uses it
  // all, the batch wait returns false at once unless the batch has already ended.
  const bool checkEnded = WaitServing(m_checkRunning, deadline);
  const bool batchEnded = WaitServing(m_batchThreadRunning, deadline);
  // The cut comes after the waits so a worker inside a window call can finish it; a worker that is
  // let go afterwards reaches no window.
  if (ui) ui->Cut();
  std::lock_guard lock(m_lock);
  // A batch let go takes no further patch, even once workers may start again.
  m_patches.clear();
  JoinOrLetGo(m_checkThread, checkEnded, L"the update check");
  JoinOrLetGo(m_batchThread, batchEnded, L"the patch batch");
  return checkEnded && batchEnded;
}
