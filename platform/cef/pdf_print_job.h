#pragma once
// One PrintToPDF: WebKit's print operation aimed at GTK's "Print to File"
// printer with PDF output, without a dialog. TID_UI.
#include <webkit2/webkit2.h>

#include <string>

#include "cef/cef_pdf_print.h"

namespace cef_internal {

class PdfPrintJob {
 public:
  static void Start(WebKitWebView* view, const std::string& path, const CefPdfPrintSettings& settings,
                    CefRefPtr<CefPdfPrintCallback> callback);

  // The page set-up for the settings (paper, orientation, margins).
  static GtkPageSetup* PageSetup(const CefPdfPrintSettings& settings);

 private:
  PdfPrintJob(WebKitWebView* view, std::string path, CefRefPtr<CefPdfPrintCallback> callback, bool backgrounds);
  void Finish(bool ok);

  WebKitWebView* view_;
  std::string path_;
  CefRefPtr<CefPdfPrintCallback> callback_;
  bool restoreBackgrounds_;
  bool failed_ = false;
};

}  // namespace cef_internal
