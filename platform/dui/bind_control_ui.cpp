/*
 * Moves the hosted native window onto this control's rectangle after each base placement and shows
 * it, with 2 pixels cut from the left, right and bottom. A missing or destroyed window is skipped.
 */
#include "dui/bind_control_ui.h"

#include "win32/window.h"

namespace dui {

CControlUI* CBindContorlUI::GetInterface(std::wstring_view name) {
  return name == L"BindContorl" ? this : CControlUI::GetInterface(name);
}

void CBindContorlUI::SetPos(win32::RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  if (!m_hHostedWnd || !win32::IsWindow(m_hHostedWnd)) return;
  win32::ShowWindow(m_hHostedWnd, win32::SW_SHOW);
  win32::MoveWindow(m_hHostedWnd, rc.left + 2, rc.top, rc.Width() - 4, rc.Height() - 2, win32::TRUE_);
}

}  // namespace dui
