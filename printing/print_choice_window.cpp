/*
 * Shared base of the file and envelope print windows. It fills the printer combo from the printers
 * it was given and the default printer it reads. It tracks the printer chosen, and on a print
 * press it asks the derived window, through PrintIdle and StartPrint, to start the job. Closing
 * only hides the window.
 */
#include "printing/print_choice_window.h"

#include <cassert>
#include <utility>

#include "printing/print_preview_settings.h"
#include "printing/print_window_parts.h"
#include "printing/printer_ports.h"
#include "win32/window.h"

namespace {

constexpr dui::SIZE kRoundCorner{3, 3};

}  // namespace

// Members are initialised in declaration order, so m_vecPrinters is set before the default printer
// is read.
CPrintChoiceWindow::CPrintChoiceWindow(std::vector<std::wstring> printers, std::wstring title)
    : m_strTitle(std::move(title)), m_vecPrinters(std::move(printers)), m_strDefaultPrinter(ReadDefaultPrinterName()) {}

CPrintChoiceWindow::~CPrintChoiceWindow() = default;

dui::CControlUI* CPrintChoiceWindow::CreateControl(const wchar_t* pstrClass) {
  // Only the skin's "BindContorl" class is made here. The pointer is kept so the control can be
  // hidden later, and null leaves every other class to the library.
  if (!EqualsNoCase(pstrClass, L"BindContorl")) return nullptr;
  m_pBindControl = new dui::CBindContorlUI();
  return m_pBindControl;
}

void CPrintChoiceWindow::InitWindow() {
  m_pCopiesEdit = FindControl(L"editCtrl");
  FillPrinterCombo(static_cast<dui::CComboUI*>(FindControl(kPrinterCombo)), m_vecPrinters, m_strDefaultPrinter,
                   m_strPrinterName);
}

void CPrintChoiceWindow::SetTitle() {
  if (dui::CControlUI* title = FindControl(L"title")) title->SetText(m_strTitle);
}

win32::LRESULT CPrintChoiceWindow::OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  if (dui::CControlUI* restore = FindControl(L"restorebtn")) restore->SetVisible(false);
  if (dui::CControlUI* maximise = FindControl(L"maxbtn")) maximise->SetVisible(true);
  if (m_pBindControl) m_pBindControl->SetVisible(false);
  ShowWindow(false);
  // Marked handled, so the base class never destroys the window and it can be shown again.
  bHandled = win32::TRUE_;
  return 0;
}

win32::LRESULT CPrintChoiceWindow::OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  SetRoundRegion(kRoundCorner);
  // Left unhandled, so the base class also processes the size change.
  bHandled = win32::FALSE_;
  return 0;
}

void CPrintChoiceWindow::Notify(dui::TNotifyUI& msg) {
  assert(win32::IsMainThread());
  // A notification without a sender gets an empty name.
  const std::wstring name = msg.pSender ? msg.pSender->GetName() : L"";
  if (msg.sType == L"itemselect") {
    if (name == kPrinterCombo) {
      m_strPrinterName = msg.pSender->GetText();
    } else if (m_pBindControl) {
      // Layout, paper and margins do not shape what these windows print: a
      // document goes as it is, an envelope upright on the printer's own
      // paper.
      m_pBindControl->SetVisible(false);
    }
    return;
  }
  // Consumed here and never passed to the base class.
  if (msg.sType == L"selectchanged") return;
  if (msg.sType == L"click") {
    if (name == L"printbtn") {
      // A press while a job runs does nothing.
      if (PrintIdle()) StartPrint(m_strPrinterName, ReadCopies(m_pCopiesEdit));
      return;
    }
    // Cancel and the step buttons fall through to the base class's handling.
    if (name == L"canclebtn") Close(1);
    if (name == L"btnUp" || name == L"btnDown") StepCopies(m_pCopiesEdit, name == L"btnUp");
  }
  WindowImplBase::Notify(msg);
}
