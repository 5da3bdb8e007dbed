#pragma once
// The print windows' worker: waits for a job, takes its settings once, makes
// the job's own copy of the PDF and prints or saves that, then posts the
// result to the result window (WM_JS_PRINTRESULT). One job at a time: a
// start while one runs is refused.
#include <atomic>
#include <memory>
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
  // Wakes the worker to end and waits a short while for it. A job still
  // running (a save dialog open, a slow print server) is left to finish on
  // its own: the worker's state is shared with its thread, never with this
  // object, so the main thread never waits on a job that waits on it.
  ~CPrintWorker();
  CPrintWorker(const CPrintWorker&) = delete;
  CPrintWorker& operator=(const CPrintWorker&) = delete;

  // Any thread. Hands the job to the worker; false, with nothing changed,
  // when a job still runs.
  bool Start(const PrintJobSettings& job);
  bool Idle() const { return state_->idle.load(); }
  void SetDialogOwner(win32::HWND owner);

 private:
  struct State {
    win32::HWND resultWindow = nullptr;
    std::mutex mutex;  // guards pending, dialogOwner, stop
    std::optional<PrintJobSettings> pending;
    win32::HWND dialogOwner = nullptr;
    bool stop = false;
    std::atomic<bool> idle{true};
    win32::HANDLE wake = nullptr;
    ~State();
  };
  static win32::DWORD Run(const std::shared_ptr<State>& state);
  static void RunJob(State& state, const PrintJobSettings& job);

  std::shared_ptr<State> state_;
  win32::HANDLE thread_ = nullptr;
};
