#pragma once
// One PrintToPDF: WebKit's print operation aimed at GTK's "Print to File"
// printer with PDF output, without a dialog. TID_UI.
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "cef/browser/cef_pdf_print.h"
#include "cef/browser/pdf_header_footer.h"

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
  // Hands the result to the callback on TID_UI, after drawing the header
  // and footer on TID_FILE when they are asked for.
  static void Deliver(std::string path, bool ok, std::optional<PdfHeaderFooter> headerFooter,
                      CefRefPtr<CefPdfPrintCallback> callback);

  WebKitWebView* view_;
  std::string path_;
  CefRefPtr<CefPdfPrintCallback> callback_;
  bool restoreBackgrounds_;
  bool failed_ = false;
  std::optional<PdfHeaderFooter> headerFooter_;
};

}  // namespace cef_internal
