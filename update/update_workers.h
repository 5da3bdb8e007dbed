#pragma once
// The update's worker threads: one check at a time, and one patch batch at a
// time that downloads the patches a check handed over. Both reach the main
// window only through the link attached here; the main window stops them,
// bounded, before its boxes go.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "update/update_item.h"
#include "update/update_ui_link.h"

class CUpdateWorkers {
 public:
  static CUpdateWorkers& Get();

  // The window the workers report to, from now on (null: no window, no
  // boxes). Workers may start again after a stop.
  void Attach(IUpdateUi* ui);

  // Runs `check` on the check worker with the attached window's link; false
  // (nothing started) while a check runs or after a stop.
  bool StartCheck(std::function<void(std::shared_ptr<CUpdateUiLink>)> check);
  bool CheckRunning() const { return m_checkRunning.load(); }

  // Hands `patches` to a new batch; its count and running flag are set
  // before the thread starts. False when a batch runs (it is left alone),
  // after a stop, or when the list is empty.
  bool StartPatchBatch(std::deque<UpdateItem> patches, bool forced);
  bool BatchRunning() const;
  int PatchesLeft() const;

  // An installer or patch download runs: closing the client asks first.
  bool Downloading() const { return m_downloading.load(); }
  void SetDownloading(bool on) { m_downloading = on; }

  bool Stopping() const { return m_stopping.load(); }
  // No worker starts from now on; a running batch takes no further patch.
  // Waits up to `limit` for the workers (serving what they send to the
  // calling thread), then cuts the link. True when every worker ended; one
  // that did not is let go and touches no window.
  bool StopAll(std::chrono::milliseconds limit);
  // Sleeps up to `time`, less when a stop comes. False when stopped.
  bool PauseUnlessStopped(std::chrono::milliseconds time);

 private:
  CUpdateWorkers() = default;
  // The batch reports through the link of the window it started under,
  // even when another window attaches later.
  void RunBatch(CUpdateUiLink& ui);
  bool RunPatch(CUpdateUiLink& ui, const UpdateItem& item);
  // One patch handled; the last one ends the batch.
  void OnPatchDownloaded(CUpdateUiLink& ui);
  void EndBatch(CUpdateUiLink& ui);

  mutable std::mutex m_lock;
  std::condition_variable_any m_changed;
  std::shared_ptr<CUpdateUiLink> m_ui;
  std::thread m_checkThread;
  std::thread m_batchThread;
  std::atomic<bool> m_checkRunning{false};
  std::atomic<bool> m_batchThreadRunning{false};
  std::atomic<bool> m_downloading{false};
  std::atomic<bool> m_stopping{false};

  // The batch, under m_lock.
  std::deque<UpdateItem> m_patches;
  bool m_batchStarted = false;
  int m_patchesLeft = 0;
  bool m_batchOk = true;
  bool m_batchForced = false;
};
