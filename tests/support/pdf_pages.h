#pragma once
// PDFs for printing tests: made with cairo, read back with poppler (page
// sizes, and whether a spot of a page is inked).
#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct PdfPage {
  double width = 0;  // points
  double height = 0;
  bool operator==(const PdfPage&) const = default;
};

inline constexpr PdfPage kA4Portrait{595.28, 841.89};
inline constexpr PdfPage kA4Landscape{841.89, 595.28};

// Writes a PDF with the given pages; each page has a black square of a fifth
// of its width in its top left corner, so where a page lands can be seen. A
// title, when given, goes into the document's information.
inline void WritePdf(const std::string& path, const std::vector<PdfPage>& pages, const std::string& title = "") {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pages.front().width, pages.front().height);
  if (!title.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_t* cr = cairo_create(surface);
  for (const PdfPage& page : pages) {
    cairo_pdf_surface_set_size(surface, page.width, page.height);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, page.width / 5, page.width / 5);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

inline std::shared_ptr<PopplerDocument> OpenPdf(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* document = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
  g_free(uri);
  return std::shared_ptr<PopplerDocument>(document, [](PopplerDocument* d) {
    if (d) g_object_unref(d);
  });
}

// The page sizes of a PDF file, rounded to whole points; empty when it is no
// PDF.
inline std::vector<PdfPage> PdfPageSizes(const std::string& path) {
  std::vector<PdfPage> sizes;
  const auto document = OpenPdf(path);
  if (!document) return sizes;
  for (int i = 0; i < poppler_document_get_n_pages(document.get()); ++i) {
    PopplerPage* page = poppler_document_get_page(document.get(), i);
    double width = 0, height = 0;
    poppler_page_get_size(page, &width, &height);
    sizes.push_back({std::round(width), std::round(height)});
    g_object_unref(page);
  }
  return sizes;
}

// Writes `to`, a copy of the PDF `from` whose owner forbids printing it
// (ghostscript's pdfwrite; the file opens without a password); false when
// that failed.
inline bool WritePdfForbiddingPrint(const std::string& from, const std::string& to) {
  const std::string command =
      "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOwnerPassword=owner "
      "-dEncryptionR=3 -dKeyLength=128 -dPermissions=-2056 '-sOutputFile=" +
      to + "' '" + from + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The title of a PDF's document information; "" when it has none or is no
// PDF.
inline std::string PdfTitle(const std::string& path) {
  const auto document = OpenPdf(path);
  gchar* title = document ? poppler_document_get_title(document.get()) : nullptr;
  const std::string text = title != nullptr ? title : "";
  g_free(title);
  return text;
}

// Whether the spot at (x, y), as fractions of the page's width and height
// from its top left, is dark on page `index` (0-based).
inline bool PdfSpotIsDark(const std::string& path, int index, double x, double y) {
  const auto document = OpenPdf(path);
  if (!document || index >= poppler_document_get_n_pages(document.get())) return false;
  PopplerPage* page = poppler_document_get_page(document.get(), index);
  double width = 0, height = 0;
  poppler_page_get_size(page, &width, &height);
  const int w = static_cast<int>(width / 4), h = static_cast<int>(height / 4);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, 0.25, 0.25);
  poppler_page_render_for_printing(page, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  const int px = static_cast<int>(x * (w - 1)), py = static_cast<int>(y * (h - 1));
  const auto* row = cairo_image_surface_get_data(image) + py * cairo_image_surface_get_stride(image);
  const unsigned pixel = reinterpret_cast<const uint32_t*>(row)[px];
  cairo_surface_destroy(image);
  g_object_unref(page);
  return (pixel & 0xff) < 128;
}

}  // namespace testing_support
