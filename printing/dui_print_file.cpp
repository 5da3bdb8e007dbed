#include "printing/dui_print_file.h"

#include <cassert>
#include <cwctype>
#include <string_view>

#include "printing/print_preview_settings.h"
#include "printing/print_window_parts.h"
#include "printing/printer_ports.h"
#include "win32/window.h"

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

CDUIPrintFile::CDUIPrintFile(win32::HWND resultWindow) : m_printer(resultWindow) {
  // A fax takes no documents of the bank.
  for (std::wstring& name : ReadPrinterChoices().names) {
    if (!EqualsNoCase(name, L"Fax")) m_vecPrinters.push_back(std::move(name));
  }
  m_strDefaultPrinter = ReadDefaultPrinterName();
}

CDUIPrintFile::~CDUIPrintFile() = default;

dui::CControlUI* CDUIPrintFile::CreateControl(const wchar_t* pstrClass) {
  if (!EqualsNoCase(pstrClass, L"BindContorl")) return nullptr;
  m_pBindControl = new dui::CBindContorlUI();
  return m_pBindControl;
}

void CDUIPrintFile::InitWindow() {
  m_pCopiesEdit = FindControl(L"editCtrl");
  FillPrinterCombo(static_cast<dui::CComboUI*>(FindControl(kPrinterCombo)), m_vecPrinters, m_strDefaultPrinter,
                   m_strPrinterName);
}

void CDUIPrintFile::SetTitle() {
  if (dui::CControlUI* title = FindControl(L"title")) title->SetText(L"文件打印");
}

void CDUIPrintFile::DownPrintFile(const std::wstring& urlOrBase64, const std::wstring& fileType, int timeoutMs) {
  if (urlOrBase64.empty()) return;
  m_bBusy = true;
  // The window shows no progress: the fetch reports to no one.
  m_printer.DownPrintFile(urlOrBase64, fileType, timeoutMs, nullptr);
  m_bBusy = false;
}

void CDUIPrintFile::DownPrintFileWithPost(const std::wstring& json, const std::wstring& url,
                                          const std::wstring& fileType, int timeoutMs) {
  if (url.empty()) return;
  m_bBusy = true;
  m_printer.DownPrintFileWithPost(json, url, fileType, timeoutMs, nullptr);
  m_bBusy = false;
}

win32::LRESULT CDUIPrintFile::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (uMsg == win32::WM_SHOWWINDOW && wParam == 0) {
    // Hidden: the document is no longer offered, so a later failed fetch
    // never shows the window with an old one.
    m_bBusy = true;
    m_printer.Forget();
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

win32::LRESULT CDUIPrintFile::OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  if (dui::CControlUI* restore = FindControl(L"restorebtn")) restore->SetVisible(false);
  if (dui::CControlUI* maximise = FindControl(L"maxbtn")) maximise->SetVisible(true);
  if (m_pBindControl) m_pBindControl->SetVisible(false);
  ShowWindow(false);
  bHandled = win32::TRUE_;
  return 0;
}

win32::LRESULT CDUIPrintFile::OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) {
  SetRoundRegion(kRoundCorner);
  bHandled = win32::FALSE_;
  return 0;
}

void CDUIPrintFile::Notify(dui::TNotifyUI& msg) {
  assert(win32::IsMainThread());
  const std::wstring name = msg.pSender ? msg.pSender->GetName() : L"";
  if (msg.sType == L"itemselect") {
    if (name == kPrinterCombo) {
      m_strPrinterName = msg.pSender->GetText();
    } else if (m_pBindControl) {
      // Layout, paper and margins do not shape a document printed as it is.
      m_pBindControl->SetVisible(false);
    }
    return;
  }
  if (msg.sType == L"selectchanged") return;
  if (msg.sType == L"click") {
    if (name == L"printbtn") {
      // A press while a job runs does nothing; one without a document ends
      // in "print failed".
      if (m_printer.Idle()) m_printer.Print(m_strPrinterName, ReadCopies(m_pCopiesEdit));
      return;
    }
    if (name == L"canclebtn") Close(1);
    if (name == L"btnUp" || name == L"btnDown") StepCopies(m_pCopiesEdit, name == L"btnUp");
  }
  WindowImplBase::Notify(msg);
}
