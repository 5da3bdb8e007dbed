#pragma once
// The prompt box of the main window ("msgtip"): a title, an HTML text and one
// or two buttons. Workers ask it questions that wait for the user; any thread
// may show a notice (type 0 without waiting) that does not wait.
#include <string>

#include "app/prompt_box.h"

class CMsgWnd : public CPromptBox {
 public:
  // Message types: 0 a notice with one button, 10 one button but waiting,
  // 16 and 17 texts in the warning colour; any other type asks yes or no.
  explicit CMsgWnd(win32::HWND mainWnd) : CPromptBox(mainWnd) {}
  ~CMsgWnd() override = default;

  // Answers kOpen at once for a notice (type 0 without `wait`), else the
  // user's answer (kNo, kYes, kClosed). `center`: centred on the main window
  // and brought to the front; otherwise in the work area's bottom-right
  // corner. An empty title keeps the skin's.
  int ShowMessage(const std::wstring& text, int type, bool center, const std::wstring& title, bool wait);

 protected:
  const wchar_t* GetWindowClassName() const override { return L"MsgWnd"; }
  std::wstring GetSkinFile() override { return L"msg.xml"; }
  void OnClick(dui::TNotifyUI& msg) override;

 private:
  // UI thread.
  void LayOut(const std::wstring& text, int type, bool center, const std::wstring& title);
  void SetMessageText(const std::wstring& text, int type);
  void LayoutButtons(int type);
};
