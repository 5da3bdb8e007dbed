#pragma once
// What the print preview window needs of the main window, which owns it.
#include <string>

#include "cef/browser/cef_browser.h"
#include "cef/browser/cef_pdf_print.h"
#include "win32/window_handles.h"

class IPrintPreviewHost {
 public:
  virtual ~IPrintPreviewHost() = default;
  // The window that shows the print results (WM_JS_PRINTRESULT).
  virtual win32::HWND PrintResultWindow() const = 0;
  // The address of the page being printed, for the header and footer.
  virtual std::wstring CurrentPageUrl() const = 0;
  // A new PDF with `settings`, shown in `previewBrowser` once written (the
  // browser host's StartPrintToPDF with show-in-viewer set).
  virtual void RequestPreviewPdf(CefRefPtr<CefBrowser> previewBrowser, const CefPdfPrintSettings& settings) = 0;
};
