/*
 * Hosts the developer tools' browser window on the bind area and turns an ordinary close into a
 * hide.
 */
#include "app/dui_dev_tool.h"

#include "win32/window.h"

void CDUIDevTool::BindDevToolWindow(win32::HWND browserWnd, CefRefPtr<CefBrowser>) {
  m_hBrowserWnd = browserWnd;
  if (m_pBindControl) {
    m_pBindControl->SetHostedWindow(browserWnd);
    // Setting the same position again lays the newly hosted window out over the area.
    m_pBindControl->SetPos(m_pBindControl->GetPos(), true);
  }
}

win32::LRESULT CDUIDevTool::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  // Only a WM_CLOSE carrying CLOSE_REAL reaches the base class and really closes.
  if (uMsg == win32::WM_CLOSE && wParam != CLOSE_REAL) {
    // Hidden at its normal size, so that it comes back restored.
    if (dui::CControlUI* restore = FindControl(L"restorebtn")) restore->SetVisible(false);
    if (dui::CControlUI* maximize = FindControl(L"maxbtn")) maximize->SetVisible(true);
    ShowWindow(false);
    return 0;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
