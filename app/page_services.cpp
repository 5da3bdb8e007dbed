// The main window's services for its pages: the DevTools window, the
// progress box's showing, and the keys a page asks to press.
#include <cassert>
#include <string>

#include "app/browser_wnd.h"
#include "app/dui_dev_tool.h"
#include "app/keyboard_shortcuts.h"
#include "app/message_wnd.h"
#include "cef/browser/cef_browser_host.h"
#include "core/logger.h"
#include "win32/code_page.h"
#include "win32/window.h"

namespace {

// The page's keys wait this long, in steps, for the window to get the focus.
constexpr win32::UINT kShortcutsStepMs = 20;
constexpr int kShortcutsTries = 50;

}  // namespace

void CBrowserWnd::ShowDevTool() {
  assert(win32::IsMainThread());
  CefRefPtr<CefBrowser> browser = GetCurrentBrowser();
  if (!browser) return;
  if (!m_pDevToolWnd) {
    m_pDevToolWnd = std::make_unique<CDUIDevTool>();
    m_pDevToolWnd->Create(nullptr, L"DevTool", win32::WS_OVERLAPPEDWINDOW | win32::WS_CLIPCHILDREN,
                          win32::WS_EX_WINDOWEDGE);
  }
  if (!m_pDevToolWnd->GetHWND()) return;
  m_pDevToolWnd->CenterWindow();
  m_pDevToolWnd->ShowWindow(true, true);
  // The tools' view goes onto the window's browser area.
  win32::RECT area{};
  if (dui::CControlUI* bind = m_pDevToolWnd->FindControl(L"CEFDevTool")) area = bind->GetPos();
  CefWindowInfo info;
  info.SetAsChild(m_pDevToolWnd->GetHWND(), CefRect{area.left, area.top, area.Width(), area.Height()});
  browser->GetHost()->ShowDevTools(info, nullptr, CefBrowserSettings(), CefPoint());
}

win32::HWND CBrowserWnd::ShowDevToolWindow() {
  ShowDevTool();
  return m_pDevToolWnd ? m_pDevToolWnd->GetHWND() : nullptr;
}

void CBrowserWnd::CloseDevTool() {
  if (!m_pDevToolWnd) return;
  if (CefRefPtr<CefBrowser> browser = GetCurrentBrowser()) browser->GetHost()->CloseDevTools();
  if (m_pDevToolWnd->GetHWND()) {
    win32::SendMessageW(m_pDevToolWnd->GetHWND(), win32::WM_CLOSE, CDUIDevTool::CLOSE_REAL, 0);
  }
}

void CBrowserWnd::ShowProgressWnd(bool show) {
  CMessageWnd* box = GetMsgWnd();
  if (box == nullptr || !box->IsProgress()) return;
  box->ShowWindow(show, show);
}

void CBrowserWnd::CallKeyBoardShortcutsKey(const std::string& keys) {
  assert(win32::IsMainThread());
  WriteLog(L"CBrowserWnd::CallKeyBoardShortcutsKey", LogText(keys));
  std::optional<std::vector<unsigned char>> codes = ParseShortcutKeys(keys);
  if (!codes) {
    WriteLog(L"CBrowserWnd::CallKeyBoardShortcutsKey", L"not a list of key codes: nothing pressed");
    return;
  }
  // The keys go to whatever has the X server's focus: they wait until that
  // is this window, and are dropped when it does not come.
  m_pendingShortcuts = std::move(*codes);
  m_nShortcutTries = 0;
  win32::SetForegroundWindow(m_hWnd);
  win32::SetTimer(m_hWnd, kShortcutsTimer, kShortcutsStepMs);
}

void CBrowserWnd::PressPendingShortcuts() {
  assert(win32::IsMainThread());
  if (win32::GetForegroundWindow() == m_hWnd && !win32::IsIconic(m_hWnd)) {
    win32::KillTimer(m_hWnd, kShortcutsTimer);
    PressShortcutKeys(m_pendingShortcuts);
    m_pendingShortcuts.clear();
    return;
  }
  if (++m_nShortcutTries < kShortcutsTries) return;
  win32::KillTimer(m_hWnd, kShortcutsTimer);
  m_pendingShortcuts.clear();
  WriteLog(L"CBrowserWnd::CallKeyBoardShortcutsKey", L"the window did not get the focus: nothing pressed");
}

void CBrowserWnd::SetInputMethodEnabled(bool enabled) {
  // The main browser's view, whichever tab is selected.
  CefRefPtr<CCefBrowserEventHandler> handler;
  win32::HWND mainBrowser = nullptr;
  {
    std::lock_guard lock(m_tabLock);
    handler = m_pClientHandler;
    mainBrowser = m_hMainBrowserWnd;
  }
  CefRefPtr<CefBrowser> browser = handler && mainBrowser ? handler->GetBrowser(mainBrowser) : nullptr;
  if (!browser) return;
  browser->GetHost()->SetInputMethodEnabled(enabled);
}
