#pragma once
// The host window of the developer tools: their browser lives on its
// "BindContorl" area. Its close button only hides it, so reopening shows the
// same tools; the main window's own close (CLOSE_REAL) closes it for real.
#include "app/zip_skin_window.h"
#include "cef/browser/cef_browser.h"
#include "cef/cef_ref_ptr.h"

class CDUIDevTool : public CZipSkinWindow {
 public:
  // The wParam of the WM_CLOSE that really closes the window.
  static constexpr win32::WPARAM CLOSE_REAL = 5;

  CDUIDevTool() = default;
  ~CDUIDevTool() override = default;

  // Takes the tools' browser window onto the browser area. The browser
  // reference is only passed through; nothing here keeps it.
  void BindDevToolWindow(win32::HWND browserWnd, CefRefPtr<CefBrowser> browser);
  win32::HWND BrowserWindow() const { return m_hBrowserWnd; }

  // IDialogBuilderCallback: the browser area.
  dui::CControlUI* CreateControl(const wchar_t* pstrClass) override { return CreateBindControl(pstrClass); }

 protected:
  const wchar_t* GetWindowClassName() const override { return kSmallWindowClass; }
  std::wstring GetSkinFile() override { return L"DevTool.xml"; }
  void InitWindow() override { m_pTitleLabel = FindControl(L"title"); }
  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override;
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override {
    return RoundWindowRegion(bHandled);
  }

 private:
  dui::CControlUI* m_pTitleLabel = nullptr;
  win32::HWND m_hBrowserWnd = nullptr;
};
