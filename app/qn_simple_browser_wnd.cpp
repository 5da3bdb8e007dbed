/*
 * Hosts one browser window inside the skin's bind control and closes on the cancel button. On its
 * final message it tells its owner and then deletes itself.
 */
#include "app/qn_simple_browser_wnd.h"

#include "win32/window.h"

QnSimpleBrowserWnd::QnSimpleBrowserWnd(std::string timestampKey, std::function<void(QnSimpleBrowserWnd*)> onGone)
    : m_strTimestampKey(std::move(timestampKey)), m_onGone(std::move(onGone)) {}

void QnSimpleBrowserWnd::AttachBrowser(win32::HWND browserWnd) {
  m_hBrowserWnd = browserWnd;
  win32::SetParent(browserWnd, m_hWnd);
  if (m_pBindControl) {
    m_pBindControl->SetHostedWindow(browserWnd);
    // Setting the control's current position again makes it lay out the newly hosted window.
    m_pBindControl->SetPos(m_pBindControl->GetPos(), true);
  }
}

void QnSimpleBrowserWnd::Notify(dui::TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"canclebtn") Close(1);
  WindowImplBase::Notify(msg);
}

void QnSimpleBrowserWnd::OnFinalMessage(win32::HWND) {
  if (m_onGone) m_onGone(this);
  // The callback runs before the delete, so it can still read TimestampKey.
  delete this;
}
