/*
 * Lays out and drives the new-version box. A worker thread's ShowMessage hands LayOut to Ask and
 * waits, while LayOut fills the texts and shows the button panel on the UI thread. OnClick turns a
 * click into the answer. Pressing ok sets m_bProgress before answering, so OnAnswered swaps the
 * buttons for the progress slider and StaysShown reports true. SetDownloadProgress and
 * SetProgressDone then update the bar and its text until EndProgress clears the flag and hides the
 * box.
 */
#include "app/message_wnd.h"

#include <cassert>

#include "app/prompt_box_layout.h"
#include "core/language_table.h"
#include "dui/progress_ui.h"
#include "win32/window.h"

namespace {

// The size text the download senders give when the server names no size;
// their percent then keeps growing past 100.
constexpr wchar_t kUnknownSize[] = L"未知大小";
constexpr int kMovingBarWidth = 20;
constexpr std::uint32_t kWhite = 0xFFFFFF;

dui::CProgressUI* AsProgress(dui::CControlUI* control) {
  return control ? static_cast<dui::CProgressUI*>(control->GetInterface(L"Progress")) : nullptr;
}

}  // namespace

int CMessageWnd::ShowMessage(const std::wstring& text, int type, const std::wstring& title, const std::wstring& okText,
                             const std::wstring& cancelText, const std::wstring& versionText) {
  // The texts are captured by copy because the layout runs on the UI thread rather than inside
  // this call.
  return Ask([=, this] { LayOut(text, type, title, okText, cancelText, versionText); }, false);
}

void CMessageWnd::LayOut(const std::wstring& text, int type, const std::wstring& title, const std::wstring& okText,
                         const std::wstring& cancelText, const std::wstring& versionText) {
  assert(win32::IsMainThread());
  if (!title.empty()) {
    if (dui::CControlUI* label = FindControl(L"MessageTitle")) label->SetText(title);
  }
  if (!text.empty()) {
    // Type 17 draws the text white, 16 draws it in the warning color, and any other type uses the
    // skin's text color.
    const std::uint32_t color = type == 17 ? kWhite : type == 16 ? prompt_box_layout::kWarningColor : m_dwTextColor;
    prompt_box_layout::SetHtmlText(m_pText, text, color);
  }
  if (dui::CControlUI* version = FindControl(L"Version")) {
    version->SetVisible(!versionText.empty());
    if (!versionText.empty()) version->SetText(versionText);
  }
  if (m_pOkBtn && !okText.empty()) m_pOkBtn->SetText(okText);
  if (m_pCancelBtn && !cancelText.empty()) m_pCancelBtn->SetText(cancelText);
  // Only type 0 gets the single-button layout.
  PlaceButtons(type == 0);
  CenterOnMainWindow();
  // Shows the button panel and hides the slider, so a box reused after EndProgress asks a question
  // again.
  ShowPanels(false);
}

void CMessageWnd::ShowPanels(bool progress) {
  if (dui::CControlUI* buttons = FindControl(L"buttons")) buttons->SetVisible(!progress);
  if (dui::CControlUI* slider = FindControl(L"slider")) slider->SetVisible(progress);
}

void CMessageWnd::OnClick(dui::TNotifyUI& msg) {
  if (msg.pSender == nullptr || JustShown()) return;
  if (msg.pSender == m_pCloseBtn || msg.pSender == m_pCancelBtn) {
    Answer(kNo);
  } else if (msg.pSender == m_pOkBtn) {
    // Progress first: the waiting caller that sees the answer finds the box
    // already in progress mode.
    m_bProgress = true;
    Answer(kYes);
  }
}

void CMessageWnd::OnAnswered(int result) {
  // A No keeps the buttons; any other answer while progress is set shows the slider.
  if (m_bProgress && result != kNo) ShowPanels(true);
}

win32::LRESULT CMessageWnd::MessageHandler(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam,
                                           bool& bHandled) {
  if (IsEscapeKeyDown(uMsg, wParam)) {
    bHandled = true;
    return 0;
  }
  return CPromptBox::MessageHandler(uMsg, wParam, lParam, bHandled);
}

void CMessageWnd::SetDownloadProgress(const std::wstring& sizeText, int percent) {
  assert(win32::IsMainThread());
  m_nPercent = percent;
  std::wstring text = g_pLanguageTable ? g_pLanguageTable->GetString(L"IDL_MSG_DOWNLOAD_NOW") : L"";
  dui::CProgressUI* bar = AsProgress(FindControl(L"slrProgress"));
  if (sizeText.find(kUnknownSize) != std::wstring::npos) {
    text += L" " + sizeText;
    // No percent to show: a bar of 20 moves along with the growing count.
    const int v = percent % 100;
    if (bar) {
      bar->SetStartValue(v <= kMovingBarWidth ? 0 : v - kMovingBarWidth);
      bar->SetValue(v);
    }
  } else {
    text += L" " + sizeText + L"（" + std::to_wstring(percent) + L"%）";
    if (bar) {
      bar->SetStartValue(0);
      bar->SetValue(percent);
    }
  }
  if (dui::CControlUI* value = FindControl(L"SliderValue")) value->SetText(text);
}

void CMessageWnd::SetProgressDone(const std::wstring& text) {
  assert(win32::IsMainThread());
  if (dui::CControlUI* value = FindControl(L"SliderValue")) value->SetText(text);
  if (dui::CProgressUI* bar = AsProgress(FindControl(L"slrProgress"))) {
    bar->SetStartValue(0);
    bar->SetValue(100);
  }
}

void CMessageWnd::EndProgress() {
  assert(win32::IsMainThread());
  // Cleared so that IsProgress and StaysShown report false from here on, and a later ShowMessage
  // starts as a question box.
  m_bProgress = false;
  ShowWindow(false);
}
