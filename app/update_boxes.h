#pragma once
// The update's view of the main window: its prompt box, its new-version and
// progress box, its cover window, its progress message and its close. Called
// from the update's workers; window work runs on the main thread.
#include "update/update_ui.h"
#include "win32/window_handles.h"

class CBrowserWnd;

class CUpdateBoxes : public IUpdateUi, public IDownloadProgressSink {
 public:
  explicit CUpdateBoxes(CBrowserWnd& window);

  // IUpdateUi:
  bool HasTipBox() const override;
  int ShowTip(const std::wstring& text, int type, const std::wstring& title, bool wait) override;
  bool HasVersionBox() const override;
  int AskNewVersion(const std::wstring& text, bool forced, const std::wstring& title, const std::wstring& okText,
                    const std::wstring& cancelText, const std::wstring& versionText) override;
  void ProgressDone(const std::wstring& text) override;
  void EndProgress() override;
  void ShowCover(bool show) override;
  IDownloadProgressSink* ProgressSink() override { return this; }
  void CloseMainWindow() override;
  bool RestartIntoUpdater(const wchar_t* verb) override;

  // IDownloadProgressSink:
  void OnDownloadProgress(int percent, std::unique_ptr<std::wstring> sizeText) override;

 private:
  CBrowserWnd& m_window;
  const win32::HWND m_hWnd;
};
