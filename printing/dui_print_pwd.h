#pragma once
// The password envelope window: the printer (only those on local ports) and
// the copies for the envelope texts a page sent (CEnvelopePrinter). Made
// once by the main window; closing only hides it, and its texts and its
// printer choice stay for the next request.
#include <string>
#include <vector>

#include "printing/envelope_print.h"
#include "printing/print_choice_window.h"

class CDUIPrintPwd : public CPrintChoiceWindow {
 public:
  // Results go to `resultWindow` (the main window). Reads the printers.
  explicit CDUIPrintPwd(win32::HWND resultWindow);
  ~CDUIPrintPwd() override;

  // The page's texts: each key given replaces its text, the others stay.
  void SetPrintData(const JsParamMapW& page) { m_printer.SetPrintData(page); }
  EnvelopeTexts GetPrintData() const { return m_printer.PrintData(); }
  bool PrintIdle() const override { return m_printer.Idle(); }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CDUIPrintPwd"; }
  std::wstring GetSkinFile() override { return L"PrintPwdPre.xml"; }

 private:
  void StartPrint(const std::wstring& printer, int copies) override;

  CEnvelopePrinter m_printer;
};
