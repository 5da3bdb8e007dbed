/*
 * Adapts the update process to the main window. Box questions go to the window's message boxes,
 * while progress, cover and close work reaches the window thread through CallOnWindowThread or
 * posted messages. Each call looks the box up afresh, so a missing box yields 0 or does nothing.
 */
#include "app/update_boxes.h"

#include "app/browser_wnd.h"
#include "app/dui_cover.h"
#include "app/message_wnd.h"
#include "app/msg_wnd.h"
#include "core/logger.h"
#include "core/paths.h"
#include "core/utility.h"
#include "protocol/js_message_dispatch.h"
#include "win32/child_process.h"
#include "win32/message_loop.h"
#include "win32/window.h"

CUpdateBoxes::CUpdateBoxes(CBrowserWnd& window) : m_window(window), m_hWnd(window.GetHWND()) {}

bool CUpdateBoxes::HasTipBox() const { return m_window.GetMsgTipWnd() != nullptr; }

int CUpdateBoxes::ShowTip(const std::wstring& text, int type, const std::wstring& title, bool wait) {
  CMsgWnd* box = m_window.GetMsgTipWnd();
  // Without a tip box the answer is 0.
  return box ? box->ShowMessage(text, type, true, title, wait) : 0;
}

bool CUpdateBoxes::HasVersionBox() const { return m_window.GetMsgWnd() != nullptr; }

int CUpdateBoxes::AskNewVersion(const std::wstring& text, bool forced, const std::wstring& title,
                                const std::wstring& okText, const std::wstring& cancelText,
                                const std::wstring& versionText) {
  CMessageWnd* box = m_window.GetMsgWnd();
  // `forced` becomes the box's type argument: true gives 0 and false gives 1. With no box the
  // answer is 0.
  return box ? box->ShowMessage(text, forced ? 0 : 1, title, okText, cancelText, versionText) : 0;
}

void CUpdateBoxes::ProgressDone(const std::wstring& text) {
  win32::CallOnWindowThread(m_hWnd, [this, text]() -> win32::LRESULT {
    // The lookup runs on the window thread; a box that is not in progress mode is left alone.
    if (CMessageWnd* box = m_window.GetMsgWnd(); box && box->IsProgress()) box->SetProgressDone(text);
    return 0;
  });
}

void CUpdateBoxes::EndProgress() {
  win32::CallOnWindowThread(m_hWnd, [this]() -> win32::LRESULT {
    if (CMessageWnd* box = m_window.GetMsgWnd()) box->EndProgress();
    return 0;
  });
}

void CUpdateBoxes::ShowCover(bool show) {
  win32::CallOnWindowThread(m_hWnd, [this, show]() -> win32::LRESULT {
    // A cover object without a native window is skipped; `show` is passed as both arguments.
    if (CDUICover* cover = m_window.GetCoverWnd(); cover && cover->GetHWND()) cover->ShowWindow(show, show);
    return 0;
  });
}

// Posted, so the calling worker never blocks on the window's close.
void CUpdateBoxes::CloseMainWindow() { win32::PostMessageW(m_hWnd, win32::WM_CLOSE, 0, 0); }

bool CUpdateBoxes::RestartIntoUpdater(const wchar_t* verb) {
  // As CUtility::ReplaceAndRestart, but the close is posted: the main window
  // stops this worker before it closes, so the worker must not wait for it.
  const std::wstring updater = GetModuleDirFilePath(kUpdaterFileName);
  if (!win32::ShellExecuteExW(verb, updater, {})) {
    WriteLog(L"CUtility::ReplaceAndRestart", L"the updater did not start: " + updater);
    ShowErrorBox(L"启动更新程序失败", L"错误");
    return false;
  }
  WriteLog(L"CUtility::ReplaceAndRestart", L"postmsg WM_JS_CLOSE");
  PostJsMessage(m_hWnd, WM_JS_CLOSE);
  return true;
}

void CUpdateBoxes::OnDownloadProgress(int percent, std::unique_ptr<std::wstring> sizeText) {
  // Sent, as the window's other update calls are, so that they stay in order.
  std::wstring* text = sizeText.release();
  const win32::LRESULT delivered = win32::CallOnWindowThread(m_hWnd, [this, percent, text]() -> win32::LRESULT {
    win32::SendMessageW(m_hWnd, WM_JS_DOWNLOADPROGRESS.id, static_cast<win32::WPARAM>(percent),
                        reinterpret_cast<win32::LPARAM>(text));
    return 1;
  });
  if (delivered == 0) delete text;
}
