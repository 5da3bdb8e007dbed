#include "cef/browser/pdf_header_footer.h"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>
#include <poppler.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace cef_internal {

namespace {

constexpr const char* kFont = "Sans 8";
constexpr double kGap = 12;  // points between two texts on one line

template <typename T>
using GObjectPtr = std::unique_ptr<T, decltype(&g_object_unref)>;

class LineWriter {
 public:
  explicit LineWriter(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr), g_object_unref) {
    PangoFontDescription* font = pango_font_description_from_string(kFont);
    pango_layout_set_font_description(layout_.get(), font);
    pango_font_description_free(font);
    pango_layout_set_single_paragraph_mode(layout_.get(), TRUE);
  }

  // The natural width of `text`, in points.
  double Width(const std::string& text) {
    Set(text, -1, PANGO_ALIGN_LEFT);
    int width = 0;
    pango_layout_get_size(layout_.get(), &width, nullptr);
    return width / static_cast<double>(PANGO_SCALE);
  }

  double Height() {
    Set("0", -1, PANGO_ALIGN_LEFT);
    int height = 0;
    pango_layout_get_size(layout_.get(), nullptr, &height);
    return height / static_cast<double>(PANGO_SCALE);
  }

  // Draws `text` in the box at (x, y) `width` wide, cut with an ellipsis
  // when longer.
  void Draw(const std::string& text, double x, double y, double width, PangoAlignment align) {
    if (text.empty() || width <= 0) return;
    Set(text, static_cast<int>(width * PANGO_SCALE), align);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_.get());
  }

 private:
  void Set(const std::string& text, int width, PangoAlignment align) {
    pango_layout_set_text(layout_.get(), text.c_str(), -1);
    pango_layout_set_width(layout_.get(), width);
    pango_layout_set_ellipsize(layout_.get(), width < 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout_.get(), align);
  }

  cairo_t* cr_;
  GObjectPtr<PangoLayout> layout_;
};

void DrawTexts(cairo_t* cr, const PdfHeaderFooter& texts, double width, double height, int page, int pages) {
  LineWriter line(cr);
  const double left = texts.left;
  const double inner = width - texts.left - texts.right;
  if (inner <= 0) return;
  const double lineHeight = line.Height();
  const double headerY = texts.top > lineHeight ? (texts.top - lineHeight) / 2 : 0;
  const double footerY =
      height - (texts.bottom > lineHeight ? texts.bottom - (texts.bottom - lineHeight) / 2 : lineHeight);
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);

  // Header: the date on the left, the title centred between equal room on
  // both sides so that it never runs into the date.
  const double dateWidth = std::min(line.Width(texts.date), inner);
  line.Draw(texts.date, left, headerY, dateWidth, PANGO_ALIGN_LEFT);
  const double side = texts.date.empty() ? 0 : dateWidth + kGap;
  line.Draw(texts.title, left + side, headerY, inner - 2 * side, PANGO_ALIGN_CENTER);

  // Footer: the address on the left, "page/pages" on the right.
  const std::string number = std::to_string(page) + "/" + std::to_string(pages);
  const double numberWidth = std::min(line.Width(number), inner);
  line.Draw(number, left + inner - numberWidth, footerY, numberWidth, PANGO_ALIGN_RIGHT);
  line.Draw(texts.url, left, footerY, inner - numberWidth - kGap, PANGO_ALIGN_LEFT);
  cairo_restore(cr);
}

// Writes the stamped copy of `document` to `target`.
bool WriteStamped(PopplerDocument* document, const PdfHeaderFooter& texts, const std::string& target) {
  const int pages = poppler_document_get_n_pages(document);
  if (pages <= 0) return false;
  cairo_surface_t* surface = cairo_pdf_surface_create(target.c_str(), 1, 1);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < pages; ++i) {
    GObjectPtr<PopplerPage> page(poppler_document_get_page(document, i), g_object_unref);
    if (!page) break;
    double width = 0, height = 0;
    poppler_page_get_size(page.get(), &width, &height);
    cairo_pdf_surface_set_size(surface, width, height);
    cairo_save(cr);
    poppler_page_render_for_printing(page.get(), cr);
    cairo_restore(cr);
    DrawTexts(cr, texts, width, height, i + 1, pages);
    cairo_show_page(cr);
  }
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return drawn && written;
}

}  // namespace

bool StampHeaderFooter(const std::string& path, const PdfHeaderFooter& texts) {
  struct stat original {};
  if (stat(path.c_str(), &original) != 0) return false;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  PopplerDocument* document = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
  g_free(uri);
  if (!document) return false;
  GObjectPtr<PopplerDocument> owned(document, g_object_unref);

  // The new file is made beside the old one, so that the rename replaces it
  // in one step and a reader never sees half a document.
  std::string temp = path + ".XXXXXX";
  const int fd = g_mkstemp(temp.data());
  if (fd < 0) return false;
  const bool moded = fchmod(fd, original.st_mode & 07777) == 0;
  close(fd);
  if (moded && WriteStamped(document, texts, temp) && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace cef_internal
