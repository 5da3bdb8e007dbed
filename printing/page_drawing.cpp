/*
 * Draws texts and images on a cairo context in device dots. PageText keeps one pango layout and
 * font description on a pango context of its own at the given resolution. Width, TextOut and
 * DrawCentred each set their text into that one layout before measuring or drawing, so no call
 * relies on the text an earlier call left there. DrawImageFile decodes with gdk-pixbuf, flattens
 * the image onto white, copies it into a cairo RGB24 surface and paints it scaled into the box.
 */
#include "printing/page_drawing.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <memory>

#include "core/config_info.h"
#include "win32/code_page.h"

namespace {

// Shipped with the client's dependencies (fonts-wqy-microhei): every
// Chinese text of a voucher or an envelope has its glyphs.
constexpr char kBuiltInFont[] = "WenQuanYi Micro Hei 12";

// A deleter so a Pixbuf drops its reference on every return path.
struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

}  // namespace

std::string PrinterDefaultFont() {
  const std::wstring setting = g_programConfig->GetText(ConfigKey::PrinterDefaultFont);
  // An empty setting falls back to the built-in font.
  return setting.empty() ? kBuiltInFont : win32::WideToUtf8(setting);
}

// LOGPIXELS are dots per inch and an inch is 25.4 mm. At 600 dpi that gives 23.62 dots per mm, so
// X(10) is 236.
DotsPerMm::DotsPerMm(win32::HDC dc)
    : x(win32::GetDeviceCaps(dc, win32::LOGPIXELSX) / 25.4), y(win32::GetDeviceCaps(dc, win32::LOGPIXELSY) / 25.4) {}

PageText::PageText(cairo_t* cr, double dpi, const std::string& font) : cr_(cr) {
  // With a null cr, layout_ stays null, and every method checks layout_ before it measures or
  // draws.
  if (cr_ == nullptr) return;
  // A context of its own, not one following the page's transformation
  // (which maps dots to the PDF's points): sizes and metrics are then in
  // dots, the units positions are given in.
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  // At 600 dpi a 12-point font is 12 × 600 / 72 = 100 dots tall.
  pango_cairo_context_set_resolution(context, dpi);
  // Unhinted metrics: widths and heights scale with the resolution alone, as
  // a printer's would.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  // pango keeps its own copy of the options, so they can go here.
  cairo_font_options_destroy(options);
  layout_ = pango_layout_new(context);
  // The layout holds its own reference to the context.
  g_object_unref(context);
  SetFont(font);
}

PageText::~PageText() {
  if (font_ != nullptr) pango_font_description_free(font_);
  if (layout_ != nullptr) g_object_unref(layout_);
}

void PageText::SetFont(const std::string& font) {
  if (layout_ == nullptr) return;
  // The old description is freed before the new one replaces it. font_ is kept because LineHeight
  // needs it.
  if (font_ != nullptr) pango_font_description_free(font_);
  font_ = pango_font_description_from_string(font.c_str());
  pango_layout_set_font_description(layout_, font_);
}

int PageText::LineHeight() const {
  if (layout_ == nullptr) return 0;
  PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout_), font_, nullptr);
  const int height = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
  pango_font_metrics_unref(metrics);
  // PANGO_PIXELS rounds pango units (1/1024) to the nearest whole dot, so 102400 gives 100.
  return PANGO_PIXELS(height);
}

void PageText::SetText(std::wstring_view text) const {
  const std::string utf8 = win32::WideToUtf8(text);
  // The byte length is passed explicitly, so the text needs no terminator.
  pango_layout_set_text(layout_, utf8.c_str(), static_cast<int>(utf8.size()));
}

double PageText::Width(std::wstring_view text) const {
  if (layout_ == nullptr) return 0;
  SetText(text);
  PangoRectangle logical{};
  pango_layout_get_extents(layout_, nullptr, &logical);
  // Divided as a double, so a fraction of a dot is kept.
  return static_cast<double>(logical.width) / PANGO_SCALE;
}

void PageText::TextOut(int x, int y, std::wstring_view text) {
  if (layout_ == nullptr || text.empty()) return;
  SetText(text);
  // Save and restore keep the colour and current point from leaking into later drawing. pango
  // draws the layout with its top left at the current point.
  cairo_save(cr_);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout_);
  cairo_restore(cr_);
}

void PageText::DrawCentred(int left, int top, int right, int bottom, std::wstring_view text) {
  if (layout_ == nullptr || text.empty()) return;
  SetText(text);
  PangoRectangle logical{};
  pango_layout_get_extents(layout_, nullptr, &logical);
  // For a box 200 wide and a text 50 wide, x is left + 75. A text wider than the box gets a
  // negative offset and the clip cuts both of its sides.
  const double width = static_cast<double>(logical.width) / PANGO_SCALE;
  const double height = static_cast<double>(logical.height) / PANGO_SCALE;
  cairo_save(cr_);
  cairo_rectangle(cr_, left, top, right - left, bottom - top);
  cairo_clip(cr_);
  cairo_set_source_rgb(cr_, 0, 0, 0);
  cairo_move_to(cr_, static_cast<int>(left + (right - left - width) / 2),
                static_cast<int>(top + (bottom - top - height) / 2));
  pango_cairo_show_layout(cr_, layout_);
  cairo_restore(cr_);
}

bool ImageFileSize(const std::string& path, int& width, int& height) {
  // The whole file is decoded just to read its size, and any error detail is discarded.
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
  if (!pixbuf) return false;
  width = gdk_pixbuf_get_width(pixbuf.get());
  height = gdk_pixbuf_get_height(pixbuf.get());
  return true;
}

bool DrawImageFile(cairo_t* cr, const std::string& path, int x, int y, int width, int height) {
  if (cr == nullptr) return false;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
  if (!pixbuf) return false;
  const int pixelsWide = gdk_pixbuf_get_width(pixbuf.get());
  const int pixelsHigh = gdk_pixbuf_get_height(pixbuf.get());
  // A box or image with no area draws nothing, yet it still counts as success.
  if (width <= 0 || height <= 0 || pixelsWide <= 0 || pixelsHigh <= 0) return true;
  // On white first: the printout shows what the image shows on paper, and
  // the page carries no transparency.
  Pixbuf opaque(gdk_pixbuf_composite_color_simple(pixbuf.get(), pixelsWide, pixelsHigh, GDK_INTERP_NEAREST, 255,
                                                  pixelsWide, 0xffffffff, 0xffffffff));
  if (!opaque) return false;
  // An RGB24 pixel is 32 bits with red in bits 16–23, green in 8–15 and blue in 0–7, and its top
  // byte is unused.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelsWide, pixelsHigh);
  // Flushed before its pixel data is written directly.
  cairo_surface_flush(surface);
  unsigned char* target = cairo_image_surface_get_data(surface);
  const int targetStride = cairo_image_surface_get_stride(surface);
  const unsigned char* source = gdk_pixbuf_read_pixels(opaque.get());
  const int sourceStride = gdk_pixbuf_get_rowstride(opaque.get());
  const int channels = gdk_pixbuf_get_n_channels(opaque.get());
  // Each row is addressed by its own stride, because either buffer may pad its rows. Only the
  // first three bytes of each pixel are read, and the alpha left after compositing is not used.
  for (int row = 0; row < pixelsHigh; ++row) {
    auto* out = reinterpret_cast<uint32_t*>(target + row * targetStride);
    const unsigned char* in = source + row * sourceStride;
    for (int column = 0; column < pixelsWide; ++column, in += channels) {
      out[column] = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | uint32_t{in[2]};
    }
  }
  // Tells cairo that the pixel data has changed behind its back.
  cairo_surface_mark_dirty(surface);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  // Maps the image's pixel grid onto the box. A 300×150 image in a 600×300 box is scaled by 2 on
  // each axis.
  cairo_scale(cr, static_cast<double>(width) / pixelsWide, static_cast<double>(height) / pixelsHigh);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
  return true;
}
