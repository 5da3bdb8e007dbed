#pragma once
// What the file and the envelope print windows are alike in: a skin with a
// printer combo, a copies edit with up and down buttons, a print and a cancel
// button; closing only hides the window. Each window says what its printer
// is and how a press of print starts it.
#include <string>
#include <vector>

#include "dui/bind_control_ui.h"
#include "dui/window_impl_base.h"

class CPrintChoiceWindow : public dui::WindowImplBase {
 public:
  ~CPrintChoiceWindow() override;

  // Puts the window's own title into the skin's title control.
  void SetTitle();
  const std::vector<std::wstring>& Printers() const { return m_vecPrinters; }
  const std::wstring& PrinterName() const { return m_strPrinterName; }
  // No job of this window runs.
  virtual bool PrintIdle() const = 0;

  void Notify(dui::TNotifyUI& msg) override;

 protected:
  // `printers` are those offered; the default printer is read here, after
  // them.
  CPrintChoiceWindow(std::vector<std::wstring> printers, std::wstring title);

  std::wstring GetSkinFolder() override { return L""; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return 129; }
  void InitWindow() override;
  win32::LRESULT OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  dui::CControlUI* CreateControl(const wchar_t* pstrClass) override;

 private:
  // A press of print while PrintIdle(): the job on `printer`, `copies` times.
  virtual void StartPrint(const std::wstring& printer, int copies) = 0;

  const std::wstring m_strTitle;
  dui::CControlUI* m_pCopiesEdit = nullptr;
  dui::CBindContorlUI* m_pBindControl = nullptr;
  std::vector<std::wstring> m_vecPrinters;
  std::wstring m_strDefaultPrinter;
  std::wstring m_strPrinterName;
};
