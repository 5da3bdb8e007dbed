#pragma once
// The file print window: the printer and the copies for a document a page
// had fetched (CFilePrinter). The main window fetches through it and shows
// it when the document is ready; closing only hides it, and a hidden window
// offers no document.
#include <memory>
#include <string>
#include <vector>

#include "dui/bind_control_ui.h"
#include "dui/window_impl_base.h"
#include "printing/file_print.h"

class CDUIPrintFile : public dui::WindowImplBase {
 public:
  // Results go to `resultWindow` (the main window). Reads the printers.
  explicit CDUIPrintFile(win32::HWND resultWindow);
  ~CDUIPrintFile() override;

  void SetTitle();
  // UI thread; they block until the fetch has ended (see CFilePrinter).
  void DownPrintFile(const std::wstring& urlOrBase64, const std::wstring& fileType, int timeoutMs);
  void DownPrintFileWithPost(const std::wstring& json, const std::wstring& url, const std::wstring& fileType,
                             int timeoutMs);
  // The window is to be shown: no fetch is running and the document is
  // ready.
  bool IsBusy() const { return m_bBusy; }
  bool IsFileReady() const { return m_printer.FileReady(); }
  const std::wstring& PrinterName() const { return m_strPrinterName; }
  bool PrintIdle() const { return m_printer.Idle(); }

  void Notify(dui::TNotifyUI& msg) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CDUIPrintFile"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"PrintFilePre.xml"; }
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return 129; }
  void InitWindow() override;
  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override;
  win32::LRESULT OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  dui::CControlUI* CreateControl(const wchar_t* pstrClass) override;

 private:
  bool m_bBusy = true;
  dui::CControlUI* m_pCopiesEdit = nullptr;
  dui::CBindContorlUI* m_pBindControl = nullptr;
  std::vector<std::wstring> m_vecPrinters;
  std::wstring m_strDefaultPrinter;
  std::wstring m_strPrinterName;
  CFilePrinter m_printer;
};
