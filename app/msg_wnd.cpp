#include "app/msg_wnd.h"

#include <cassert>

#include "app/prompt_box_layout.h"
#include "win32/window.h"

int CMsgWnd::ShowMessage(const std::wstring& text, int type, bool center, const std::wstring& title, bool wait) {
  Layout layout = [this, text, type, center, title] { LayOut(text, type, center, title); };
  if (wait || type != 0) return Ask(std::move(layout), center);
  Tell(std::move(layout));
  return kOpen;
}

void CMsgWnd::LayOut(const std::wstring& text, int type, bool center, const std::wstring& title) {
  assert(win32::IsMainThread());
  if (!title.empty()) {
    if (dui::CControlUI* label = FindControl(L"MessageTitle")) label->SetText(title);
  }
  SetMessageText(text, type);
  LayoutButtons(type);
  if (center) {
    CenterOnMainWindow();
    return;
  }
  win32::RECT client;
  win32::GetClientRect(m_hWnd, &client);
  const win32::RECT work = win32::GetWorkArea();
  win32::SetWindowPos(m_hWnd, nullptr, work.right - client.Width(), work.bottom - client.Height(), client.Width(),
                      client.Height(), win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
}

void CMsgWnd::SetMessageText(const std::wstring& text, int type) {
  if (text.empty()) return;
  // A warning's colour does not stay for the next text.
  prompt_box_layout::SetHtmlText(m_pText, text,
                                 type == 16 || type == 17 ? prompt_box_layout::kWarningColor : m_dwTextColor);
}

void CMsgWnd::LayoutButtons(int type) {
  const bool oneButton = type == 0 || type == 10;
  if (dui::CControlUI* warning = FindControl(L"Warning")) {
    // The desktop's own sign: a warning for the texts shown in the warning
    // colour, else a question.
    warning->SetBkImage(type == 16 || type == 17 ? L"icon:dialog-warning" : L"icon:dialog-question");
    warning->SetVisible(!oneButton);
  }
  PlaceButtons(oneButton);
  if (m_pOkBtn) m_pOkBtn->SetText(oneButton ? L"确定|確定|OK" : L"是|是|Yes");
}

void CMsgWnd::OnClick(dui::TNotifyUI& msg) {
  // The answer is taken here, on the click, and the box hides at once: a
  // close posted for later could hide the next question instead.
  if (msg.pSender == nullptr || JustShown()) return;
  if (msg.pSender == m_pCloseBtn || msg.pSender == m_pCancelBtn) {
    Answer(kNo);
  } else if (msg.pSender == m_pOkBtn) {
    Answer(kYes);
  }
}
