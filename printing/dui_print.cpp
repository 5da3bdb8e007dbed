/*
 * Runs the print preview window. The constructor reads the printers and the PDF path, InitWindow
 * fills the printer combo and makes the worker, and AttachPreviewBrowser hosts the preview browser
 * in the bind control that CreateControl made. A change of page settings goes through
 * RequestNewPdf, which blanks the preview and clears m_bPdfReady; the host makes the new PDF, and
 * WM_JS_PREVIEWLOADED shows it and sets the flag again. The print button starts the worker only
 * while that flag is set.
 */
#include "printing/dui_print.h"

#include <glib.h>

#include "cef/browser/cef_frame.h"
#include "core/paths.h"
#include "dui/combo_ui.h"
#include "dui/list_label_element_ui.h"
#include "dui/option_ui.h"
#include "printing/print_preview_settings.h"
#include "printing/print_window_parts.h"
#include "protocol/js_message_dispatch.h"
#include "protocol/js_messages.h"
#include "win32/code_page.h"
#include "win32/window.h"

namespace {

// Corner size passed to SetRoundRegion on each resize.
constexpr dui::SIZE kRoundCorner{3, 3};
constexpr int kPrinterItemHeight = 26;
constexpr int kPrinterItemWidth = 142;

}  // namespace

CDUIPrint::CDUIPrint(IPrintPreviewHost& host) : m_host(host) {
  PrinterChoices choices = ReadPrinterChoices();
  m_vecPrinters = std::move(choices.names);
  m_strDefaultPrinter = std::move(choices.defaultPrinter);
  m_nDefaultSelection = choices.selected;
  m_strPdfPath = GetAppDataPath() + L"output.pdf";
}

CDUIPrint::~CDUIPrint() = default;

// Only the skin's "BindContorl" class is made here, and the pointer is kept so the preview browser
// can be hosted in it later; any other class gets null.
dui::CControlUI* CDUIPrint::CreateControl(const wchar_t* pstrClass) {
  if (!EqualsNoCase(pstrClass, L"BindContorl")) return nullptr;
  m_pBindControl = new dui::CBindContorlUI();
  return m_pBindControl;
}

void CDUIPrint::InitWindow() {
  m_pPrintBtn = FindControl(L"printbtn");
  if (auto* combo = static_cast<dui::CComboUI*>(FindControl(kPrinterCombo))) {
    for (const std::wstring& name : m_vecPrinters) {
      auto* item = new dui::CListLabelElementUI();
      item->SetText(name);
      item->SetToolTip(name);
      item->SetFixedHeight(kPrinterItemHeight);
      item->SetFixedWidth(kPrinterItemWidth);
      combo->Add(item);
    }
    // Index 0 is the skin's save-as-PDF entry, so a default selection there keeps m_strPrinterName
    // at kSaveAsPdfPrinter.
    if (m_nDefaultSelection > 0) m_strPrinterName = m_strDefaultPrinter;
    combo->SelectItem(m_nDefaultSelection, true);
  }
  m_pLoadMsg = FindControl(L"loadmsg");
  // The worker takes this window's m_hWnd as well as the host's result window, so it is made once
  // the window exists.
  m_pWorker = std::make_unique<CPrintWorker>(m_host.PrintResultWindow(), m_hWnd);
}

void CDUIPrint::SetTitle() {
  if (dui::CControlUI* title = FindControl(L"title")) title->SetText(L"%[IDL_PRINT_TITLE_PREVIEW]");
}

void CDUIPrint::ShowLoadingTip() {
  if (m_pLoadMsg) m_pLoadMsg->SetVisible(true);
}

void CDUIPrint::AttachPreviewBrowser(CefRefPtr<CefBrowser> browser, win32::HWND browserWnd) {
  m_previewBrowser = browser;
  m_hPreviewWnd = browserWnd;
  if (m_pBindControl) {
    m_pBindControl->SetHostedWindow(browserWnd);
    // Setting the control's own position again lays it out, which places the newly hosted window
    // on the browser area.
    m_pBindControl->SetPos(m_pBindControl->GetPos());
  }
  if (m_pWorker) m_pWorker->SetDialogOwner(m_hWnd);
}

void CDUIPrint::LoadPreviewPdf() {
  if (!m_previewBrowser) return;
  // g_filename_to_uri gives null for a path it cannot turn into a file URI, and then nothing is
  // loaded; the UTF-8 URI is freed with g_free after the load call.
  gchar* uri = g_filename_to_uri(win32::NativePath(m_strPdfPath).c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  m_previewBrowser->GetMainFrame()->LoadURL(win32::Utf8ToWideLossy(uri));
  g_free(uri);
}

win32::LRESULT CDUIPrint::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  // The base still handles this message after the preview is shown and the flag is set.
  if (uMsg == WM_JS_PREVIEWLOADED.id) {
    if (m_pLoadMsg) m_pLoadMsg->SetVisible(false);
    if (m_pBindControl) m_pBindControl->SetVisible(true);
    m_bPdfReady = true;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

win32::LRESULT CDUIPrint::OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  if (dui::CControlUI* restore = FindControl(L"restorebtn")) restore->SetVisible(false);
  if (dui::CControlUI* maximise = FindControl(L"maxbtn")) maximise->SetVisible(true);
  ShowPreviewArea(false);
  ShowWindow(false);
  // Marked handled, so the window is only hidden, with the maximise buttons and the preview reset
  // for its next showing.
  bHandled = win32::TRUE_;
  return 0;
}

win32::LRESULT CDUIPrint::OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  SetRoundRegion(kRoundCorner);
  // Left unhandled so that the base's own size handling still runs after the region is rounded.
  bHandled = win32::FALSE_;
  return 0;
}

void CDUIPrint::ShowPreviewArea(bool show) {
  // The bind control goes first: while it is visible, every layout (the
  // loading text's own showing lays the panel out) places the browser over
  // the panel again.
  if (!show && m_pBindControl) m_pBindControl->SetVisible(false);
  if (!show && m_hPreviewWnd && win32::IsWindow(m_hPreviewWnd)) {
    // Shrinking the browser window to zero size keeps it from covering the loading text; its
    // position and z-order stay.
    win32::SetWindowPos(m_hPreviewWnd, nullptr, 0, 0, 0, 0,
                        win32::SWP_NOMOVE | win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
  }
  if (m_pLoadMsg) m_pLoadMsg->SetVisible(!show);
  if (show && m_pBindControl) m_pBindControl->SetVisible(true);
}

void CDUIPrint::Notify(dui::TNotifyUI& msg) {
  // A message without a sender gets an empty name, so it matches no button.
  const std::wstring name = msg.pSender ? msg.pSender->GetName() : L"";
  if (msg.sType == L"itemselect") {
    OnItemSelect(msg);
    return;
  }
  if (msg.sType == L"selectchanged") {
    OnSelectChanged(msg);
    return;
  }
  if (msg.sType == L"click") {
    if (name == L"printbtn") {
      OnPrintClick();
      return;
    }
    // The cancel button closes the window, then falls through to the base like any other click.
    if (name == L"canclebtn") Close(1);
  }
  WindowImplBase::Notify(msg);
}

void CDUIPrint::OnPrintClick() {
  if (!m_bPdfReady) {
    // Before the PDF is shown, the press is answered to the result window with
    // PRINT_RESULT_FILE_NOT_READY instead of printing.
    PostJsMessage(m_host.PrintResultWindow(), WM_JS_PRINTRESULT, PRINT_RESULT_FILE_NOT_READY);
    return;
  }
  // No copies control in the skin: every job prints one copy. A press while
  // a job runs does nothing.
  m_iCopies = 1;
  if (m_pWorker) m_pWorker->Start({m_strPrinterName, m_strPdfPath, m_iCopies});
}

void CDUIPrint::OnItemSelect(dui::TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::wstring& combo = msg.pSender->GetName();
  const std::wstring text = msg.pSender->GetText();
  if (combo == kPrinterCombo) {
    // The skin's own first entry reads "save as PDF" in the user's language;
    // the worker knows it by one fixed name.
    m_strPrinterName = msg.wParam == 0 ? std::wstring(kSaveAsPdfPrinter) : text;
    return;
  }
  // Any other combo is a page setting; a new PDF is asked for only when ApplyPreviewChoice returns
  // true.
  if (ApplyPreviewChoice(combo, text, m_printSettings)) RequestNewPdf();
}

void CDUIPrint::OnSelectChanged(dui::TNotifyUI& msg) {
  auto* option = msg.pSender ? static_cast<dui::COptionUI*>(msg.pSender->GetInterface(L"Option")) : nullptr;
  // Only the option named "Option", the header and footer switch, makes a new PDF.
  if (option == nullptr || option->GetName() != L"Option") return;
  ApplyHeaderFooter(option->IsSelected(), m_host.CurrentPageUrl(), m_printSettings);
  RequestNewPdf();
}

void CDUIPrint::RequestNewPdf() {
  // Without a preview browser nothing can be rendered, so the ready flag and the preview stay as
  // they are.
  if (!m_previewBrowser) return;
  ShowPreviewArea(false);
  m_bPdfReady = false;
  m_host.RequestPreviewPdf(m_previewBrowser, m_printSettings);
}
