/*
 * Shared handling for skinned windows: rounded corners on size, a swallowed system close, Escape
 * dropped once a bind control exists, and that control's creation from the skin's class name.
 */
#include "app/zip_skin_window.h"

#include <cwctype>
#include <string_view>

#include "win32/input.h"

namespace {

constexpr dui::SIZE kRoundCorner{3, 3};

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

win32::LRESULT CZipSkinWindow::RoundWindowRegion(win32::BOOL& bHandled) {
  SetRoundRegion(kRoundCorner);
  // With bHandled false the base class still handles the size after the region is set.
  bHandled = win32::FALSE_;
  return 0;
}

win32::LRESULT CZipSkinWindow::NotHandled(win32::BOOL& bHandled) {
  bHandled = win32::FALSE_;
  return 0;
}

win32::LRESULT CZipSkinWindow::SwallowSysClose(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                               win32::BOOL& bHandled) {
  // The system uses the low four bits of the command value, so they are masked off before
  // comparing with SC_CLOSE.
  if ((wParam & 0xFFF0) == win32::SC_CLOSE) {
    bHandled = win32::TRUE_;
    return 0;
  }
  WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
  return 0;
}

bool CZipSkinWindow::IsEscapeKeyDown(win32::UINT uMsg, win32::WPARAM wParam) {
  return uMsg == win32::WM_KEYDOWN && wParam == static_cast<win32::WPARAM>(win32::VK_ESCAPE);
}

win32::LRESULT CZipSkinWindow::MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                              bool& bHandled) {
  // Escape key-downs stop here and never reach the base handler, but only after a bind control has
  // been created.
  if (m_pBindControl != nullptr && IsEscapeKeyDown(uMsg, wParam)) return 0;
  return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}

dui::CControlUI* CZipSkinWindow::CreateBindControl(const wchar_t* pstrClass) {
  // The class name matches without regard to case, so "bindcontorl" also creates the control; any
  // other class returns null to the builder.
  if (!EqualsNoCase(pstrClass, L"BindContorl")) return nullptr;
  m_pBindControl = new dui::CBindContorlUI();
  return m_pBindControl;
}
