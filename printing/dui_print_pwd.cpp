#include "printing/dui_print_pwd.h"

#include <cassert>
#include <cwctype>
#include <string_view>

#include "printing/print_preview_settings.h"
#include "printing/print_window_parts.h"
#include "win32/window.h"
#include "printing/printer_ports.h"

namespace {

constexpr dui::SIZE kRoundCorner{3, 3};

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

}  // namespace

CDUIPrintPwd::CDUIPrintPwd(win32::HWND resultWindow)
    : m_vecPrinters(ReadLocalPortPrinters()), m_strDefaultPrinter(ReadDefaultPrinterName()), m_printer(resultWindow) {}

CDUIPrintPwd::~CDUIPrintPwd() = default;

dui::CControlUI* CDUIPrintPwd::CreateControl(const wchar_t* pstrClass) {
  if (!EqualsNoCase(pstrClass, L"BindContorl")) return nullptr;
  m_pBindControl = new dui::CBindContorlUI();
  return m_pBindControl;
}

void CDUIPrintPwd::InitWindow() {
  m_pCopiesEdit = FindControl(L"editCtrl");
  FillPrinterCombo(static_cast<dui::CComboUI*>(FindControl(kPrinterCombo)), m_vecPrinters, m_strDefaultPrinter,
                   m_strPrinterName);
}

void CDUIPrintPwd::SetTitle() {
  if (dui::CControlUI* title = FindControl(L"title")) title->SetText(L"密码打印");
}

win32::LRESULT CDUIPrintPwd::OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  if (dui::CControlUI* restore = FindControl(L"restorebtn")) restore->SetVisible(false);
  if (dui::CControlUI* maximise = FindControl(L"maxbtn")) maximise->SetVisible(true);
  if (m_pBindControl) m_pBindControl->SetVisible(false);
  ShowWindow(false);
  bHandled = win32::TRUE_;
  return 0;
}

win32::LRESULT CDUIPrintPwd::OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  SetRoundRegion(kRoundCorner);
  bHandled = win32::FALSE_;
  return 0;
}

void CDUIPrintPwd::Notify(dui::TNotifyUI& msg) {
  assert(win32::IsMainThread());
  const std::wstring name = msg.pSender ? msg.pSender->GetName() : L"";
  if (msg.sType == L"itemselect") {
    if (name == kPrinterCombo) {
      m_strPrinterName = msg.pSender->GetText();
    } else if (m_pBindControl) {
      // The envelope is always upright on the printer's own paper.
      m_pBindControl->SetVisible(false);
    }
    return;
  }
  if (msg.sType == L"selectchanged") return;
  if (msg.sType == L"click") {
    if (name == L"printbtn") {
      if (m_printer.Idle()) m_printer.Print(m_strPrinterName, ReadCopies(m_pCopiesEdit));
      return;
    }
    if (name == L"canclebtn") Close(1);
    if (name == L"btnUp" || name == L"btnDown") StepCopies(m_pCopiesEdit, name == L"btnUp");
  }
  WindowImplBase::Notify(msg);
}
