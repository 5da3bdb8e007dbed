#pragma once
// The print preview window: the page's PDF in a browser of its own, the
// printer (or saving as PDF), layout, paper, margins and header and footer;
// a change of the page settings makes a new PDF; the print button hands the
// job to the window's worker. Made once, then only hidden and shown again.
#include <memory>
#include <string>
#include <vector>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_pdf_print.h"
#include "dui/bind_control_ui.h"
#include "dui/window_impl_base.h"
#include "printing/print_preview_host.h"
#include "printing/print_worker.h"

class CDUIPrint : public dui::WindowImplBase {
 public:
  // Reads the printers; the PDF is "output.pdf" in the per-user data folder.
  explicit CDUIPrint(IPrintPreviewHost& host);
  ~CDUIPrint() override;

  void SetTitle();
  void ShowLoadingTip();
  // The preview browser and its window, placed on the skin's browser area.
  void AttachPreviewBrowser(CefRefPtr<CefBrowser> browser, win32::HWND browserWnd);
  void LoadPreviewPdf();
  // A new PDF is on its way: printing waits until it is shown.
  void ClearPdfReady() { m_bPdfReady = false; }
  bool IsPdfReady() const { return m_bPdfReady; }
  const CefPdfPrintSettings& PrintSettings() const { return m_printSettings; }
  const std::wstring& PrinterName() const { return m_strPrinterName; }
  const std::wstring& PdfPath() const { return m_strPdfPath; }
  bool PrintIdle() const { return !m_pWorker || m_pWorker->Idle(); }

  // INotifyUI: clicks, then the base; "itemselect" and "selectchanged".
  void Notify(dui::TNotifyUI& msg) override;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CDUIPrint"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"PrintPre.xml"; }
  // The skin archive every small window's skin comes from.
  dui::UILIB_RESOURCETYPE GetResourceType() const override { return dui::UILIB_ZIPRESOURCE; }
  int GetResourceID() const override { return 129; }
  void InitWindow() override;
  // WM_JS_PREVIEWLOADED: the PDF is shown and may be printed.
  win32::LRESULT HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) override;
  // Hides instead of closing: the window and its browser stay for the next
  // preview.
  win32::LRESULT OnClose(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  win32::LRESULT OnSize(win32::UINT, win32::WPARAM, win32::LPARAM, win32::BOOL& bHandled) override;
  dui::CControlUI* CreateControl(const wchar_t* pstrClass) override;

 private:
  void OnItemSelect(dui::TNotifyUI& msg);
  void OnSelectChanged(dui::TNotifyUI& msg);
  void OnPrintClick();
  // The preview goes blank with the loading tip until the new PDF is shown.
  void RequestNewPdf();
  void ShowPreviewArea(bool show);

  IPrintPreviewHost& m_host;
  dui::CControlUI* m_pLoadMsg = nullptr;
  dui::CControlUI* m_pPrintBtn = nullptr;
  dui::CBindContorlUI* m_pBindControl = nullptr;
  win32::HWND m_hPreviewWnd = nullptr;
  CefRefPtr<CefBrowser> m_previewBrowser;
  std::unique_ptr<CPrintWorker> m_pWorker;
  CefPdfPrintSettings m_printSettings;
  std::vector<std::wstring> m_vecPrinters;
  std::wstring m_strDefaultPrinter;
  int m_nDefaultSelection = 0;
  bool m_bPdfReady = false;
  // The window's choices; a job takes its own copy when it starts.
  std::wstring m_strPrinterName = kSaveAsPdfPrinter;
  std::wstring m_strPdfPath;
  int m_iCopies = 1;
};
