// The main window's small windows: made at the first show (the About window
// at its first use), owned by the main window, gone at its final message.
#include <memory>

#include "app/browser_wnd.h"
#include "app/dui_about.h"
#include "app/dui_cover.h"
#include "app/dui_pop_wnd.h"
#include "app/message_wnd.h"
#include "app/msg_wnd.h"
#include "app/update_boxes.h"
#include "printing/dui_print.h"
#include "update/update_workers.h"
#include "protocol/js_message_dispatch.h"
#include "core/logger.h"
#include "win32/message_loop.h"
#include "win32/window.h"

namespace {

// A box whose caller does not leave within this time after the client's end
// was answered is left alive rather than deleted under that caller.
constexpr std::chrono::seconds kBoxCallersLimit{3};

template <class Box>
void DeleteBox(std::unique_ptr<Box>& box, const wchar_t* name) {
  if (!box) return;
  box->AnswerAllAsClosed();
  if (!box->WaitForCallers(kBoxCallersLimit)) {
    WriteLog(L"CBrowserWnd::OnFinalMessage", std::wstring(name) + L": a caller still waits; the box is kept");
    win32::ShowWindow(box->GetHWND(), win32::SW_HIDE);
    box.release();
    return;
  }
  box.reset();
}

}  // namespace

void CBrowserWnd::CreateSmallWindows() {
  constexpr win32::DWORD kBoxStyle = win32::WS_POPUP | win32::WS_CLIPCHILDREN;
  constexpr win32::DWORD kBoxExStyle = win32::WS_EX_TOOLWINDOW | win32::WS_EX_TOPMOST;
  if (!m_pMsgTipWnd) {
    m_pMsgTipWnd = std::make_unique<CMsgWnd>(m_hWnd);
    m_pMsgTipWnd->Create(nullptr, L"msgtip", kBoxStyle, kBoxExStyle);
  }
  if (!m_pMsgWnd) {
    m_pMsgWnd = std::make_unique<CMessageWnd>(m_hWnd);
    m_pMsgWnd->Create(nullptr, L"msgwnd", kBoxStyle, kBoxExStyle);
  }
  if (!m_pCoverWnd) {
    m_pCoverWnd = std::make_unique<CDUICover>(m_hWnd);
    m_pCoverWnd->Create(m_hWnd, L"coverwnd", win32::WS_POPUP, win32::WS_EX_NOPARENTNOTIFY);
  }
  if (!m_pUpdateBoxes) {
    m_pUpdateBoxes = std::make_unique<CUpdateBoxes>(*this);
    CUpdateWorkers::Get().Attach(m_pUpdateBoxes.get());
  }
  // Never shown: the browser host parents the hidden print browsers here.
  if (!m_pPrintWnd) {
    m_pPrintWnd = std::make_unique<CDUIPopWnd>();
    m_pPrintWnd->Create(nullptr, L"PrintWnd", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW);
  }
  if (!m_pPrintNoViewWnd) {
    m_pPrintNoViewWnd = std::make_unique<CDUIPopWnd>();
    m_pPrintNoViewWnd->Create(nullptr, L"PrintNoViewWnd", win32::WS_POPUP, win32::WS_EX_TOOLWINDOW);
  }
}

void CBrowserWnd::ShowAbout() {
  if (!m_pAboutWnd) {
    m_pAboutWnd = std::make_unique<CDUIAbout>(m_hWnd);
    m_pAboutWnd->Create(m_hWnd, L"About", win32::WS_POPUP, win32::WS_EX_TOPMOST);
  }
  if (!m_pAboutWnd->GetHWND()) return;
  PostJsMessage(m_pAboutWnd->GetHWND(), WM_JS_SHOWWEBVERSION, std::make_unique<std::string>(m_strWebVersion));
  m_pAboutWnd->ShowWindow(true, true);
  win32::SetForegroundWindow(m_pAboutWnd->GetHWND());
}

void CBrowserWnd::AnswerWaitingBoxes() {
  if (m_pMsgTipWnd) m_pMsgTipWnd->AnswerAllAsClosed();
  if (m_pMsgWnd) m_pMsgWnd->AnswerAllAsClosed();
}

void CBrowserWnd::DeleteSmallWindows() {
  // The background threads and the update's workers reach the boxes no
  // more before they go.
  StopBackgroundWork();
  StopUpdateWorkers();
  m_pUpdateBoxes.reset();
  DeleteBox(m_pMsgTipWnd, L"msgtip");
  DeleteBox(m_pMsgWnd, L"msgwnd");
  m_pCoverWnd.reset();
  m_pAboutWnd.reset();
  m_pPrintWnd.reset();
  m_pPrintNoViewWnd.reset();
  DeletePrintFileWindows();
  m_previewBrowser = nullptr;
  m_pPrintPreWnd.reset();
}
