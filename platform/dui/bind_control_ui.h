#pragma once
// A control that keeps a native child window (a browser view) on its own
// rectangle: each placement shows the window and moves it there, inset by 2
// pixels at the sides and at the bottom. A window that is gone is left alone.
#include "dui/control_ui.h"

namespace dui {

class CBindContorlUI : public CControlUI {
 public:
  std::wstring GetClass() const override { return L"BindContorl"; }
  // Exactly "BindContorl" (case-sensitive), else the base answer.
  CControlUI* GetInterface(std::wstring_view name) override;
  void SetPos(win32::RECT rc, bool needInvalidate = true) override;

  win32::HWND GetHostedWindow() const { return m_hHostedWnd; }
  void SetHostedWindow(win32::HWND hwnd) { m_hHostedWnd = hwnd; }

 private:
  win32::HWND m_hHostedWnd = nullptr;
};

}  // namespace dui
