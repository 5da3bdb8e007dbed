#pragma once
// Texts and images drawn on the page begun on a printer context, in its
// device units (dots, origin at the printable area's top left): the drawing
// the envelope and the voucher printing share. Texts go through pango, so a
// font without a glyph falls back to one that has it (fontconfig).
#include <cairo.h>
#include <pango/pango.h>

#include <string>
#include <string_view>

#include "win32/printer_dc.h"

// The font a job's texts are drawn in when it names none: the setting
// [Printing] DefaultFont of the shipped Set.ini, else a CJK-capable face at
// 12 points. A pango font description.
std::string PrinterDefaultFont();

// Millimetres to device units of a context, each axis with its own
// resolution, truncated toward zero.
struct DotsPerMm {
  explicit DotsPerMm(win32::HDC dc);
  double x = 0;
  double y = 0;
  int X(double mm) const { return static_cast<int>(mm * x); }
  int Y(double mm) const { return static_cast<int>(mm * y); }
};

// Texts in one font on one page. Null `cr` (no page begun) draws nothing
// and measures nothing.
class PageText {
 public:
  PageText(cairo_t* cr, double dpi, const std::string& font);
  ~PageText();
  PageText(const PageText&) = delete;
  PageText& operator=(const PageText&) = delete;

  // Point sizes are the font's at the context's resolution.
  void SetFont(const std::string& font);
  // The font's line height (ascent and descent), device units.
  int LineHeight() const;
  double Width(std::wstring_view text) const;
  // The text's top left corner at (x, y).
  void TextOut(int x, int y, std::wstring_view text);
  // One line centred in the rectangle both ways; what lies outside it is cut.
  void DrawCentred(int left, int top, int right, int bottom, std::wstring_view text);

 private:
  void SetText(std::wstring_view text) const;

  cairo_t* cr_;
  PangoLayout* layout_ = nullptr;
  PangoFontDescription* font_ = nullptr;
};

// Draws the image file stretched into the box; false (nothing drawn) when it
// cannot be decoded. Transparent parts lie on opaque white.
bool DrawImageFile(cairo_t* cr, const std::string& path, int x, int y, int width, int height);
// The pixel size of an image file; false when it cannot be decoded.
bool ImageFileSize(const std::string& path, int& width, int& height);
