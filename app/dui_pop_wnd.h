#pragma once
// A never-shown host of the hidden print pop-up browsers: the browser host
// parents such a browser's window into it. Nothing closes it but the main
// window's end.
#include "app/zip_skin_window.h"
#include "win32/window.h"

class CDUIPopWnd : public CZipSkinWindow {
 public:
  CDUIPopWnd() = default;
  ~CDUIPopWnd() override = default;

  // Takes a print browser's window onto the browser area.
  void AttachBrowser(win32::HWND browserWnd) {
    win32::SetParent(browserWnd, m_hWnd);
    if (m_pBindControl) {
      m_pBindControl->SetHostedWindow(browserWnd);
      m_pBindControl->SetPos(m_pBindControl->GetPos(), true);
    }
  }

  // IDialogBuilderCallback: the browser area.
  dui::CControlUI* CreateControl(const wchar_t* pstrClass) override { return CreateBindControl(pstrClass); }

 protected:
  const wchar_t* GetWindowClassName() const override { return kSmallWindowClass; }
  std::wstring GetSkinFile() override { return L"PopWnd.xml"; }
  // WM_CLOSE is ignored: the host outlives every print.
  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override {
    return uMsg == win32::WM_CLOSE ? 0 : WindowImplBase::HandleMessage(uMsg, wParam, lParam);
  }
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    return RoundWindowRegion(bHandled);
  }
};
