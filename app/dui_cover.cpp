#include "app/dui_cover.h"

#include "win32/window.h"

namespace {

// The skin's own opacity, set again so that the cover never hides the page.
constexpr unsigned char kCoverOpacity = 140;

}  // namespace

void CDUICover::InitWindow() {
  win32::RECT rc;
  if (m_hOwnerWnd && win32::GetWindowRect(m_hOwnerWnd, &rc)) {
    win32::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.Width(), rc.Height(),
                        win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
  }
  m_pm.SetOpacity(kCoverOpacity);
}

void CDUICover::Notify(dui::TNotifyUI&) {}

win32::LRESULT CDUICover::MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, bool& bHandled) {
  if (IsEscapeKeyDown(uMsg, wParam)) {
    bHandled = true;
    return 0;
  }
  return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}
