/*
 * Implements the background threads' host on the main window: each window action is handed to the
 * window's thread through CallOnWindowThread, and the calling thread blocks until it has run.
 * AskPrompt instead calls the prompt box from the calling thread itself.
 */
#include "app/background_boxes.h"

#include "app/browser_wnd.h"
#include "app/dui_cover.h"
#include "app/message_wnd.h"
#include "app/msg_wnd.h"
#include "protocol/js_message_dispatch.h"
#include "update/update.h"
#include "win32/message_loop.h"
#include "win32/window.h"

CBackgroundBoxes::CBackgroundBoxes(CBrowserWnd& window) : m_window(window), m_hWnd(window.GetHWND()) {}

template <class Work>
void CBackgroundBoxes::OnMainThread(Work work) {
  // The lambda returns 0 only because CallOnWindowThread expects an LRESULT.
  win32::CallOnWindowThread(m_hWnd, [work]() -> win32::LRESULT {
    work();
    return 0;
  });
}

bool CBackgroundBoxes::HasPromptBox() const { return m_window.GetMsgTipWnd() != nullptr; }

int CBackgroundBoxes::AskPrompt(const std::wstring& text, int type) {
  CMsgWnd* box = m_window.GetMsgTipWnd();
  // Without a prompt box the answer is 0 and nothing is shown.
  return box ? box->ShowMessage(text, type, true, UpdateText(L"IDL_MSG_TITLE_PROMPT"), true) : 0;
}

void CBackgroundBoxes::CloseOrHide() {
  OnMainThread([this] { m_window.CloseOrHide(); });
}

void CBackgroundBoxes::Minimize() {
  OnMainThread([this] { win32::ShowWindow(m_hWnd, win32::SW_MINIMIZE); });
}

void CBackgroundBoxes::EndProgress() {
  OnMainThread([this] {
    if (CMessageWnd* box = m_window.GetMsgWnd()) box->EndProgress();
  });
}

void CBackgroundBoxes::HideProgress() {
  OnMainThread([this] {
    // Outside progress mode the box is left as it is.
    if (CMessageWnd* box = m_window.GetMsgWnd(); box && box->IsProgress()) box->ShowWindow(false);
  });
}

void CBackgroundBoxes::ShowCoverHideProgress() {
  OnMainThread([this] {
    // The cover is shown only once its native window exists.
    if (CDUICover* cover = m_window.GetCoverWnd(); cover && cover->GetHWND()) cover->ShowWindow(true, true);
    if (CMessageWnd* box = m_window.GetMsgWnd()) box->ShowWindow(false);
  });
}

// Sends the close message directly rather than through OnMainThread.
void CBackgroundBoxes::CloseProgram() { SendJsMessage(m_hWnd, WM_JS_CLOSE); }
