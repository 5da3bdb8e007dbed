// The main window's part in the pages' printing: the hidden print hosts and
// the print preview window take the print browsers, the page's PDF comes to
// the preview, and every print window's result comes to the prompt box.
#include <cassert>
#include <string>

#include "app/browser_wnd.h"
#include "app/dui_pop_wnd.h"
#include "app/msg_wnd.h"
#include "browser/output_encoding.h"
#include "cef/browser/cef_browser_host.h"
#include "cef/browser/cef_frame.h"
#include "core/language_table.h"
#include "core/logger.h"
#include "printing/dui_print.h"
#include "protocol/print_result.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/js_messages.h"
#include "win32/code_page.h"
#include "win32/window.h"

namespace {

constexpr wchar_t kTag[] = L"CBrowserWnd::Print";
// The preview's browser is made at the window's skin size.
constexpr int kPreviewWidth = 1100;
constexpr int kPreviewHeight = 600;
// After the preview's browser stopped loading, the viewer still draws the
// pages: the window becomes ready a moment later.
constexpr win32::UINT_PTR kPreviewSettleTimer = 0x5052;
constexpr win32::UINT kPreviewSettleMs = 1200;

// The script that opens `url` in the page as the print popup and then asks
// the browser host for `call`; the address is one string whatever it holds.
std::wstring OpenPrintPopupScript(const std::string& url, const char* call) {
  return win32::Utf8ToWideLossy("window.open(" + JsStringLiteral(url) + ");QnApp." + call + "();");
}

std::wstring LanguageText(std::wstring_view key) {
  return g_pLanguageTable ? g_pLanguageTable->GetString(std::wstring(key)) : std::wstring();
}

}  // namespace

void CBrowserWnd::ShowPrintResult(int code) {
  assert(win32::IsMainThread());
  const PrintResultText* row = PrintResultTextOf(code);
  if (row == nullptr) {
    WriteLog(kTag, L"no such print result: " + std::to_wstring(code));
    return;
  }
  if (!m_pMsgTipWnd) {
    WriteLog(kTag, L"print result " + std::to_wstring(code) + L" before the prompt box exists");
    return;
  }
  m_pMsgTipWnd->ShowMessage(LanguageText(row->textKey), 0, true, LanguageText(row->titleKey), false);
}

void CBrowserWnd::OnPrintPdfFailed() { PostJsMessage(m_hWnd, WM_JS_PRINTRESULT, PRINT_RESULT_PRINT_PAGE_FAILED); }

win32::HWND CBrowserWnd::PrintHostWindow(PrintRole role) {
  switch (role) {
    case PrintRole::kSource:
      return m_pPrintWnd ? m_pPrintWnd->GetHWND() : nullptr;
    case PrintRole::kNoView:
      return m_pPrintNoViewWnd ? m_pPrintNoViewWnd->GetHWND() : nullptr;
    case PrintRole::kPreview:
      return m_pPrintPreWnd ? m_pPrintPreWnd->GetHWND() : nullptr;
  }
  return nullptr;
}

bool CBrowserWnd::AdoptPrintBrowser(PrintRole role, CefRefPtr<CefBrowser> browser, win32::HWND browserWnd) {
  if (role == PrintRole::kPreview) {
    if (!m_pPrintPreWnd || !m_pPrintPreWnd->GetHWND()) return false;
    win32::SetParent(browserWnd, m_pPrintPreWnd->GetHWND());
    m_pPrintPreWnd->AttachPreviewBrowser(browser, browserWnd);
    m_previewBrowser = browser;
    return true;
  }
  CDUIPopWnd* host = role == PrintRole::kSource ? m_pPrintWnd.get() : m_pPrintNoViewWnd.get();
  if (!host || !host->GetHWND()) return false;
  host->AttachBrowser(browserWnd);
  return true;
}

void CBrowserWnd::OnNoViewPrintPageLoaded(CefRefPtr<CefBrowser>) {
  // The host lies over the main window, where the print dialog then comes.
  if (!m_pPrintNoViewWnd || !m_pPrintNoViewWnd->GetHWND()) return;
  win32::RECT rect;
  win32::GetWindowRect(m_hWnd, &rect);
  win32::MoveWindow(m_pPrintNoViewWnd->GetHWND(), rect.left, rect.top, rect.Width(), rect.Height(), win32::FALSE_);
}

void CBrowserWnd::OnPrintPreviewLoaded(CefRefPtr<CefBrowser>) {
  win32::SetTimer(m_hWnd, kPreviewSettleTimer, kPreviewSettleMs);
}

bool CBrowserWnd::OnPrintTimer(win32::WPARAM id) {
  if (id != kPreviewSettleTimer) return false;
  win32::KillTimer(m_hWnd, kPreviewSettleTimer);
  if (m_pPrintPreWnd && m_pPrintPreWnd->GetHWND()) SendJsMessage(m_pPrintPreWnd->GetHWND(), WM_JS_PREVIEWLOADED);
  return true;
}

void CBrowserWnd::RequestPreviewPdf(CefRefPtr<CefBrowser> previewBrowser, const CefPdfPrintSettings& settings) {
  if (m_pClientHandler) m_pClientHandler->StartPrintToPDF(previewBrowser, settings, true);
}

void CBrowserWnd::ShowPrintPreviewWindow() {
  if (!m_pPrintPreWnd) {
    m_pPrintPreWnd = std::make_unique<CDUIPrint>(*this);
    m_pPrintPreWnd->Create(m_hWnd, L"PrintPre", win32::WS_OVERLAPPEDWINDOW, win32::WS_EX_WINDOWEDGE);
    m_pPrintPreWnd->SetTitle();
    m_pPrintPreWnd->CenterWindow();
    m_pPrintPreWnd->ClearPdfReady();
    m_pPrintPreWnd->ShowWindow(true, true);
    m_pPrintPreWnd->ShowLoadingTip();
    return;
  }
  m_pPrintPreWnd->ClearPdfReady();
  m_pPrintPreWnd->ShowWindow(true, true);
}

void CBrowserWnd::CreatePreviewBrowser() {
  if (m_previewBrowser || !m_pPrintPreWnd || !m_pPrintPreWnd->GetHWND() || !m_pClientHandler) return;
  CefWindowInfo info;
  info.SetAsChild(m_pPrintPreWnd->GetHWND(), CefRect{0, 0, kPreviewWidth, kPreviewHeight});
  // The browser host places it into the window (the PDF was just written).
  CefBrowserHost::CreateBrowser(info, m_pClientHandler.get(), m_pClientHandler->PdfPath(), CefBrowserSettings(),
                                nullptr);
}

void CBrowserWnd::OnPdfPrinted() {
  if (!m_pPrintPreWnd) {
    ShowPrintPreviewWindow();
    CreatePreviewBrowser();
    return;
  }
  // One preview browser for the window's life: a later PDF reloads it.
  if (m_previewBrowser) {
    if (m_pClientHandler) m_pClientHandler->AdmitPrintBrowser(PrintRole::kPreview, m_previewBrowser->GetIdentifier());
    m_pPrintPreWnd->LoadPreviewPdf();
  } else if (m_bPreviewByPage) {
    CreatePreviewBrowser();
  }
  m_pPrintPreWnd->ClearPdfReady();
  m_pPrintPreWnd->ShowWindow(true, true);
}

void CBrowserWnd::PrintPreView(const std::string& url) {
  if (!m_pPrintPreWnd) m_bPreviewByPage = true;
  ShowPrintPreviewWindow();
  CefRefPtr<CefBrowser> browser = GetCurrentBrowser();
  if (!browser) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  frame->ExecuteJavaScript(OpenPrintPopupScript(url, "_PrintPreView"), frame->GetURL(), 0);
}

void CBrowserWnd::PrintNoView(const std::string& url) {
  CefRefPtr<CefBrowser> browser = GetCurrentBrowser();
  if (!browser) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  frame->ExecuteJavaScript(OpenPrintPopupScript(url, "_PrintNoView"), frame->GetURL(), 0);
}
