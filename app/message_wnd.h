#pragma once
// The new-version box of the main window ("msgwnd"): a version, a text and
// two buttons. Accepting turns it into the download's progress box, which
// stays on screen until the main window ends progress mode.
#include <atomic>
#include <string>

#include "app/prompt_box.h"

class CMessageWnd : public CPromptBox {
 public:
  explicit CMessageWnd(win32::HWND mainWnd) : CPromptBox(mainWnd) {}
  ~CMessageWnd() override = default;

  // Worker threads: asks and waits for the answer (kNo, kYes, kClosed; 0
  // when the box is gone). Type 0 shows only the ok button. Empty texts keep
  // the skin's; an empty version hides the version line.
  int ShowMessage(const std::wstring& text, int type, const std::wstring& title, const std::wstring& okText,
                  const std::wstring& cancelText, const std::wstring& versionText);
  // The box became a progress box (the user accepted). Any thread.
  bool IsProgress() const { return m_bProgress.load(); }

  // UI thread, in progress mode: the download's size text and percent. A
  // size the server did not give shows a moving bar instead of a percent.
  void SetDownloadProgress(const std::wstring& sizeText, int percent);
  void SetProgressDone(const std::wstring& text);
  // UI thread: the download ended; the box hides and is a question box again.
  void EndProgress();

  // IMessageFilterUI: Escape does nothing (the progress box must stay).
  win32::LRESULT MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, bool& bHandled) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"MessageWnd"; }
  std::wstring GetSkinFile() override { return L"MsgWindow.xml"; }
  void OnClick(dui::TNotifyUI& msg) override;
  // CPromptBox:
  void OnAnswered(int result) override;
  bool StaysShown() const override { return m_bProgress.load(); }

 private:
  // UI thread.
  void LayOut(const std::wstring& text, int type, const std::wstring& title, const std::wstring& okText,
              const std::wstring& cancelText, const std::wstring& versionText);
  void ShowPanels(bool progress);

  std::atomic<bool> m_bProgress{false};
  int m_nPercent = 0;
};
