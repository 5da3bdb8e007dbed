/*
 * Binds a C++ object to its native window through a shared pointer to the object, which the window
 * procedure captures. The object clears that pointer when it detaches or is destroyed, after which
 * the procedure sends every message to DefWindowProcW. The procedure also clears it itself at
 * WM_NCDESTROY, just before OnFinalMessage. Create installs this procedure, records the handle
 * from the first message, and destroys the window again when WM_CREATE fails. The other members
 * forward to m_hWnd and do nothing when there is no window.
 */
#include "dui/window_wnd.h"

#include <algorithm>

#include "win32/message_loop.h"
#include "win32/window.h"

namespace dui {

// The pointer is shared so that the procedure's copy stays valid after the object itself is gone.
CWindowWnd::CWindowWnd() : m_self(std::make_shared<CWindowWnd*>(this)) {}

CWindowWnd::~CWindowWnd() { DetachWindow(); }

void CWindowWnd::DetachWindow() {
  *m_self = nullptr;
  const win32::HWND hwnd = m_hWnd;
  m_hWnd = nullptr;
  // The handle may already be invalid when the window was destroyed from outside, so it is checked
  // before destroying.
  if (hwnd && win32::IsWindow(hwnd)) win32::DestroyWindow(hwnd);
}

win32::HWND CWindowWnd::Create(win32::HWND parent, std::wstring_view name, win32::DWORD style, win32::DWORD exStyle,
                               int x, int y, int cx, int cy) {
  m_hOwner = parent;
  std::shared_ptr<CWindowWnd*> self = m_self;
  // `self` is captured by value, which keeps the procedure usable for as long as the native window
  // exists.
  auto proc = [self](win32::HWND hwnd, win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) -> win32::LRESULT {
    CWindowWnd* window = *self;
    if (!window) return win32::DefWindowProcW(hwnd, uMsg, wParam, lParam);
    // Set from whichever message arrives first, so handlers called before CreateWindowExW returns
    // already see the handle.
    if (!window->m_hWnd) window->m_hWnd = hwnd;
    if (uMsg == win32::WM_NCDESTROY) {
      // The object is let go before its final message, which may delete it.
      *self = nullptr;
      window->m_hWnd = nullptr;
      window->OnFinalMessage(hwnd);
      return 0;
    }
    const win32::LRESULT result = window->HandleMessage(uMsg, wParam, lParam);
    // Only WM_CREATE's answer is recorded; Create reads the flag once CreateWindowExW has
    // returned.
    if (uMsg == win32::WM_CREATE) window->m_bCreateFailed = result == -1;
    return result;
  };
  m_bCreateFailed = false;
  const win32::HWND hwnd = win32::CreateWindowExW(exStyle, name, style, x, y, cx, cy, parent, proc);
  // As on Windows, a window whose WM_CREATE answered -1 is destroyed again.
  if (hwnd && *self && m_bCreateFailed) win32::DestroyWindow(hwnd);
  // Null whenever the object is no longer bound, which covers a failed create whose destruction
  // ran OnFinalMessage.
  return *self ? hwnd : nullptr;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!m_hWnd) return;
  win32::ShowWindow(m_hWnd, show ? (takeFocus ? win32::SW_SHOWNORMAL : win32::SW_SHOWNOACTIVATE) : win32::SW_HIDE);
}

void CWindowWnd::Close(win32::UINT result) {
  // Posted, so this returns before the close is handled.
  if (m_hWnd) win32::PostMessageW(m_hWnd, win32::WM_CLOSE, result, 0);
}

void CWindowWnd::CenterWindow() {
  if (!m_hWnd) return;
  win32::RECT window;
  win32::GetWindowRect(m_hWnd, &window);
  const win32::RECT area = win32::GetWorkArea();
  win32::RECT center = area;
  // A hidden or minimised owner has no useful rectangle, so the work area is used instead.
  if (m_hOwner && win32::IsWindowVisible(m_hOwner) && !win32::IsIconic(m_hOwner)) {
    win32::GetWindowRect(m_hOwner, &center);
  }
  const int width = window.Width();
  const int height = window.Height();
  // Example: an owner spanning 100 to 500 has its centre at 300, so a window 200 wide gets x =
  // 200.
  int x = (center.left + center.right) / 2 - width / 2;
  int y = (center.top + center.bottom) / 2 - height / 2;
  // Clamped into the work area: with an area from 0 to 1920 and a centre at 1900, x would be 1800
  // but is pulled back to 1720.
  x = std::max<int>(area.left, std::min<int>(x, area.right - width));
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
  // The -1 sizes are ignored because of SWP_NOSIZE.
  win32::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, win32::SWP_NOSIZE | win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
}

win32::LRESULT CWindowWnd::SendMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  // With no window this returns 0 without sending anything.
  return m_hWnd ? win32::SendMessageW(m_hWnd, uMsg, wParam, lParam) : 0;
}

bool CWindowWnd::PostMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  return m_hWnd && win32::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

win32::LRESULT CWindowWnd::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  return win32::DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(win32::HWND) {}

}  // namespace dui
