#pragma once
// The print windows' worker: waits for a job, takes its settings once, makes
// the job's own copy of the PDF and prints or saves that, then posts the
// result to the result window (WM_JS_PRINTRESULT). One job at a time: a
// start while one runs is refused.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "printing/print_job.h"
#include "win32/kernel_object.h"
#include "win32/window_handles.h"

class CPrintWorker {
 public:
  // Results go to `resultWindow`; the save dialog is owned by `dialogOwner`.
  CPrintWorker(win32::HWND resultWindow, win32::HWND dialogOwner);
  // Wakes the worker to end and waits for it (a job that runs ends first).
  ~CPrintWorker();
  CPrintWorker(const CPrintWorker&) = delete;
  CPrintWorker& operator=(const CPrintWorker&) = delete;

  // Any thread. Hands the job to the worker; false, with nothing changed,
  // when a job still runs.
  bool Start(const PrintJobSettings& job);
  bool Idle() const { return idle_.load(); }
  void SetDialogOwner(win32::HWND owner);

 private:
  win32::DWORD Run();
  void RunJob(const PrintJobSettings& job);

  const win32::HWND resultWindow_;
  std::mutex mutex_;  // guards pending_, dialogOwner_, stop_
  std::optional<PrintJobSettings> pending_;
  win32::HWND dialogOwner_;
  bool stop_ = false;
  std::atomic<bool> idle_{true};
  win32::HANDLE wake_ = nullptr;
  win32::HANDLE thread_ = nullptr;
};
