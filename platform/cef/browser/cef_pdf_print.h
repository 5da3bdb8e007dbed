#pragma once
// Settings and answer of CefBrowserHost::PrintToPDF.
#include "cef/cef_ref_ptr.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

struct CefPdfPrintSettings {
  CefString header_footer_title;
  CefString header_footer_url;
  int page_width = 0;  // micrometres; 0 with page_height 0: A4
  int page_height = 0;
  double margin_top = 0;  // millimetres, with PDF_PRINT_MARGIN_CUSTOM
  double margin_right = 0;
  double margin_bottom = 0;
  double margin_left = 0;
  cef_pdf_print_margin_type_t margin_type = PDF_PRINT_MARGIN_DEFAULT;
  int header_footer_enabled = 0;
  int selection_only = 0;
  int landscape = 0;
  int backgrounds_enabled = 0;
};

class CefPdfPrintCallback : public virtual CefBaseRefCounted {
 public:
  // On TID_UI once the file is written (`ok`) or the job failed.
  virtual void OnPdfPrintFinished(const CefString& path, bool ok) = 0;
};
