#pragma once
// The background threads' view of the main window: its prompt box, its
// progress box, its cover window and its close. Called from those threads;
// window work runs on the main thread.
#include "app/background_host.h"

class CBrowserWnd;

class CBackgroundBoxes : public IBackgroundHost {
 public:
  explicit CBackgroundBoxes(CBrowserWnd& window);

  // IBackgroundHost:
  win32::HWND MainWindowHandle() const override { return m_hWnd; }
  bool HasPromptBox() const override;
  int AskPrompt(const std::wstring& text, int type) override;
  void CloseOrHide() override;
  void Minimize() override;
  void EndProgress() override;
  void HideProgress() override;
  void ShowCoverHideProgress() override;
  void CloseProgram() override;

 private:
  // Runs `work` on the main thread and returns when it is done.
  template <class Work>
  void OnMainThread(Work work);

  CBrowserWnd& m_window;
  const win32::HWND m_hWnd;
};
