#pragma once
// The password envelope window: the printer (only those on local ports) and
// the copies for the envelope texts a page sent (CEnvelopePrinter). Made
// once by the main window; closing only hides it, and its texts and its
// printer choice stay for the next request.
#include <string>
#include <vector>

#include "dui/bind_control_ui.h"
#include "dui/window_impl_base.h"
#include "printing/envelope_print.h"

class CDUIPrintPwd : public dui::WindowImplBase {
 public:
  // Results go to `resultWindow` (the main window). Reads the printers.
  explicit CDUIPrintPwd(win32::HWND resultWindow);
  ~CDUIPrintPwd() override;

  void SetTitle();
  // The page's texts: each key given replaces its text, the others stay.
  void SetPrintData(const JsParamMapW& page) { m_printer.SetPrintData(page); }
  EnvelopeTexts GetPrintData() const { return m_printer.PrintData(); }
  const std::vector<std::wstring>& Printers() const { return m_vecPrinters; }
  const std::wstring& PrinterName() const { return m_strPrinterName; }
  bool PrintIdle() const { return m_printer.Idle(); }

  void Notify(dui::TNotifyUI& msg) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CDUIPrintPwd"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"PrintPwdPre.xml"; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return 129; }
  void InitWindow() override;
  win32::LRESULT OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  dui::CControlUI* CreateControl(const wchar_t* pstrClass) override;

 private:
  dui::CControlUI* m_pCopiesEdit = nullptr;
  dui::CBindContorlUI* m_pBindControl = nullptr;
  std::vector<std::wstring> m_vecPrinters;
  std::wstring m_strDefaultPrinter;
  std::wstring m_strPrinterName;
  CEnvelopePrinter m_printer;
};
