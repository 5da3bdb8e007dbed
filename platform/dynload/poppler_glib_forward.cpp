// poppler-glib's functions the program calls, opened on first use (PDFs
// printed, and the header and footer drawn onto printed pages).
#include <poppler.h>

#include "dynload/lazy_library.h"

namespace {
// constinit gives this handle constant initialization, so a forwarder called while another file's
// static objects are still being built finds the handle already constructed.
constinit dynload::LazyLibrary g_popplerGlib{RIDOR_SONAME_POPPLER_GLIB};
}  // namespace

extern "C" {

// Each forwarder keeps poppler-glib's own name and signature. It passes its arguments unchanged to
// the function of that name looked up through g_popplerGlib and returns that function's result, so
// callers keep using poppler.h as usual.
PopplerDocument* poppler_document_new_from_file(const char* uri, const char* password, GError** error) {
  return DYNLOAD_REAL(g_popplerGlib, poppler_document_new_from_file)(uri, password, error);
}

int poppler_document_get_n_pages(PopplerDocument* document) {
  return DYNLOAD_REAL(g_popplerGlib, poppler_document_get_n_pages)(document);
}

PopplerPermissions poppler_document_get_permissions(PopplerDocument* document) {
  return DYNLOAD_REAL(g_popplerGlib, poppler_document_get_permissions)(document);
}

PopplerPage* poppler_document_get_page(PopplerDocument* document, int index) {
  return DYNLOAD_REAL(g_popplerGlib, poppler_document_get_page)(document, index);
}

void poppler_page_get_size(PopplerPage* page, double* width, double* height) {
  DYNLOAD_REAL(g_popplerGlib, poppler_page_get_size)(page, width, height);
}

void poppler_page_render_for_printing(PopplerPage* page, cairo_t* cairo) {
  DYNLOAD_REAL(g_popplerGlib, poppler_page_render_for_printing)(page, cairo);
}

}  // extern "C"
