#include "app/dui_about.h"

#include <memory>

#include "core/file_version.h"
#include "protocol/js_message_dispatch.h"
#include "win32/code_page.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

constexpr wchar_t kNoWebVersion[] = L"0.0.0.0";

}  // namespace

void CDUIAbout::InitWindow() {
  // Centred on the main window, or on the work area while the main window
  // still waits off screen.
  win32::RECT reference{};
  if (!m_hOwnerWnd || !win32::GetWindowRect(m_hOwnerWnd, &reference) || reference.bottom < 0) {
    reference = win32::GetWorkArea();
  }
  // The skin's size, in the desktop's logical pixels: GTK scales every
  // window to the monitor's scale itself.
  const dui::SIZE size = m_pm.GetInitSize();
  const int width = size.cx;
  const int height = size.cy;
  win32::SetWindowPos(m_hWnd, nullptr, (reference.left + reference.right - width) / 2,
                      (reference.top + reference.bottom - height) / 2, width, height,
                      win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
  std::wstring version;
  GetExeVersion(version);
  if (dui::CControlUI* label = FindControl(L"Version")) label->SetText(version);
  m_pWebVersionText = FindControl(L"WebVersion");
  if (m_pWebVersionText) m_pWebVersionText->SetText(version);
}

win32::LRESULT CDUIAbout::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (uMsg == WM_JS_SHOWWEBVERSION.id) {
    const std::unique_ptr<std::string> text = TakeJsDelivery(WM_JS_SHOWWEBVERSION, wParam, lParam).payload;
    if (m_pWebVersionText) {
      m_pWebVersionText->SetText(text && !text->empty() ? win32::Utf8ToWideLossy(*text) : kNoWebVersion);
    }
    lParam = 0;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

bool CDUIAbout::IsThisOrInside(win32::HWND hwnd) const {
  for (; hwnd != nullptr; hwnd = win32::GetParent(hwnd)) {
    if (hwnd == m_hWnd) return true;
  }
  return false;
}

win32::LRESULT CDUIAbout::HandleCustomMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM,
                                              win32::BOOL& bHandled) {
  bHandled = win32::FALSE_;
  if (uMsg != win32::WM_KILLFOCUS) return 0;
  // wParam names the window that takes the focus when the sender knows it.
  // A focus-out of the top-level window without one means the focus left the
  // whole window: the windows inside it share its top-level focus.
  const auto next = reinterpret_cast<win32::HWND>(wParam);
  if (next != nullptr && IsThisOrInside(next)) return 0;
  ShowWindow(false);
  bHandled = win32::TRUE_;
  return 0;
}

void CDUIAbout::Notify(dui::TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"close") ShowWindow(false);
}

win32::LRESULT CDUIAbout::MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam, bool& bHandled) {
  if (IsEscapeKeyDown(uMsg, wParam)) {
    ShowWindow(false);
    bHandled = true;
    return 0;
  }
  return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}
