#pragma once
// The main window's background threads that wait for the user: the prompt
// thread (after a finished download, a refused close during an update
// download, a failed site check) and the driver-check thread (at each show
// of the main page). One thread of each kind at a time; a thread clears its
// own running mark however it ends, so one failure disables nothing for the
// rest of the session. They reach the window only through a link that
// StopAll cuts, so a thread let go at the client's end touches no window.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/background_host.h"
#include "security/input_protect_drivers.h"

class CBackgroundThreads {
 public:
  CBackgroundThreads(IBackgroundHost& host, std::shared_ptr<IInputProtectDrivers> drivers);
  ~CBackgroundThreads();  // StopAll(kStopLimit) unless done
  CBackgroundThreads(const CBackgroundThreads&) = delete;
  CBackgroundThreads& operator=(const CBackgroundThreads&) = delete;

  static constexpr std::chrono::seconds kStopLimit{3};

  // UI thread. Each starts its thread only when none of its kind runs and
  // the threads were not stopped; true when it started.
  // A download finished at `path` (its folder is offered to open).
  bool DownloadComplete(const std::wstring& path);
  // A close came during an update download: the exit question.
  bool ExitDuringDownload();
  // The site's certificate failed: the user is told and the program ends.
  bool VerifyFailed();
  bool StartDriverCheck();

  bool ExitPending() const;
  bool PromptRunning() const;
  bool DriverCheckRunning() const;

  // No thread starts from now on. Waits up to `limit` for the running ones
  // (serving what they send to the calling thread), then cuts the link.
  // True when every thread ended; one that did not is let go. The owner
  // answers the boxes first, so no thread is left waiting on one.
  bool StopAll(std::chrono::milliseconds limit);

  // The state the threads share with the window (background_threads.cpp).
  struct Shared;

 private:
  bool StartPrompt();

  std::shared_ptr<Shared> m_shared;
  bool m_stopped = false;
};
