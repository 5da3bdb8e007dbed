#pragma once
// What the update needs of the main window: its two boxes, its cover window,
// the progress receiver, closing and the hand-over to the updater. The main
// window implements it on its boxes; tests implement it with recorders.
// Every call comes from an update worker (check or patch batch) and may wait
// for the user.
#include <string>

#include "core/download_progress_sink.h"

class IUpdateUi {
 public:
  virtual ~IUpdateUi() = default;

  // The prompt box. Type 0 one button, any other two; `wait` false shows a
  // notice and answers at once. 1 is OK.
  virtual bool HasTipBox() const = 0;
  virtual int ShowTip(const std::wstring& text, int type, const std::wstring& title, bool wait) = 0;

  // The new-version box: `forced` shows one button and no cancel text. OK
  // (1) turns the box into the download's progress box.
  virtual bool HasVersionBox() const = 0;
  virtual int AskNewVersion(const std::wstring& text, bool forced, const std::wstring& title,
                            const std::wstring& okText, const std::wstring& cancelText,
                            const std::wstring& versionText) = 0;
  // The progress box shows the finished text, or leaves progress mode and hides.
  virtual void ProgressDone(const std::wstring& text) = 0;
  virtual void EndProgress() = 0;

  virtual void ShowCover(bool show) = 0;
  // The receiver of download progress (the main window); may be null.
  virtual IDownloadProgressSink* ProgressSink() = 0;
  // Posts WM_CLOSE to the main window.
  virtual void CloseMainWindow() = 0;
  // Starts the updater beside the executable (verb "runas": elevated) and
  // closes the client once it runs. False when it did not start.
  virtual bool RestartIntoUpdater(const wchar_t* verb) = 0;
};

// The language table's text, or the key itself when there is no table.
std::wstring UpdateText(const wchar_t* key);
