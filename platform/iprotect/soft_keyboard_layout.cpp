/*
 * Builds and draws the shuffled soft keyboards of a field. `Shuffled` fills `m_keys` in the order
 * digits, letters, symbols and erase, sets the column count, and shuffles the list with the crypto
 * generator. `KeyAt` and `Png` both map a key's list index to a grid cell by the same row-major
 * rule (index / columns, index % columns). Because of this, a click on either case's image
 * resolves to the key drawn there. Letters are stored in lower case and turned to upper case only
 * when read or drawn for Case::kUpper.
 */
#include "iprotect/soft_keyboard_layout.h"

#include <cairo.h>
#include <openssl/rand.h>

#include <cmath>
#include <cstdint>

#include "iprotect/codec.h"

namespace iprotect {
namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kSymbols = "!@#$%^&*()-_=+[]{};:'\",.<>/?\\|`~";

// Only a–z change case. Digits, symbols and kErase come back unchanged.
int Cased(int key, SoftKeyboardLayout::Case keyCase) {
  if (keyCase == SoftKeyboardLayout::Case::kUpper && key >= 'a' && key <= 'z') return key - 'a' + 'A';
  return key;
}

// A uniform index below `bound` from the crypto library's generator, so the
// layout cannot be guessed from earlier ones.
std::size_t RandomBelow(std::size_t bound) {
  // `limit` is the largest multiple of `bound` not above UINT32_MAX. Redrawing values at or above
  // it makes every remainder equally likely. `bound` is at least 2 when called from `Shuffled`.
  const std::uint32_t limit = UINT32_MAX - UINT32_MAX % static_cast<std::uint32_t>(bound);
  for (;;) {
    std::uint32_t value = 0;
    // A failed draw is retried rather than used, so the loop only returns after a successful draw.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) continue;
    if (value < limit) return value % bound;
  }
}

// Called by cairo with each chunk of the PNG, in order. Appending the chunks in turn builds the
// whole file.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void DrawEraseKey(cairo_t* cr, double x, double y, double size) {
  // A left arrow: the erase key of every keyboard.
  cairo_move_to(cr, x + size * 0.25, y + size * 0.5);
  cairo_line_to(cr, x + size * 0.75, y + size * 0.5);
  cairo_move_to(cr, x + size * 0.25, y + size * 0.5);
  cairo_line_to(cr, x + size * 0.42, y + size * 0.35);
  cairo_move_to(cr, x + size * 0.25, y + size * 0.5);
  cairo_line_to(cr, x + size * 0.42, y + size * 0.65);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

}  // namespace

SoftKeyboardLayout SoftKeyboardLayout::Shuffled(std::string_view kind) {
  SoftKeyboardLayout layout;
  // The number layout has 11 keys in 4 columns, giving 3 rows, a 160×120 image and one empty cell.
  // The full layout has 10 + 26 + 32 + 1 = 69 keys in 10 columns, giving 7 rows, a 400×280 image
  // and one empty cell.
  const bool digitsOnly = kind == "number" || kind == "digit" || kind == "numeric";
  for (const char c : kDigits) layout.m_keys.push_back(c);
  if (!digitsOnly) {
    for (const char c : kLetters) layout.m_keys.push_back(c);
    for (const char c : kSymbols) layout.m_keys.push_back(c);
  }
  layout.m_keys.push_back(kErase);
  layout.m_columns = digitsOnly ? 4 : 10;
  // A Fisher–Yates shuffle: each position in turn, from the end, swaps with a random position at
  // or before it. The erase key moves along with the rest.
  for (std::size_t i = layout.m_keys.size() - 1; i > 0; --i) {
    std::swap(layout.m_keys[i], layout.m_keys[RandomBelow(i + 1)]);
  }
  return layout;
}

std::optional<int> SoftKeyboardLayout::KeyAt(Case keyCase, int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return std::nullopt;
  // Row-major, as in `Png`. For example, (85, 45) on a 10-column keyboard is row 1, column 2, so
  // cell 12.
  const std::size_t cell = static_cast<std::size_t>((y / kKeySize) * m_columns + x / kKeySize);
  // The last row's unused cells lie inside the image but hold no key.
  if (cell >= m_keys.size()) return std::nullopt;
  return Cased(m_keys[cell], keyCase);
}

std::optional<std::string> SoftKeyboardLayout::Png(Case keyCase) const {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width(), Height());
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, kKeySize * 0.45);
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    const double x = static_cast<double>(i % m_columns) * kKeySize;
    const double y = static_cast<double>(i / m_columns) * kKeySize;
    cairo_set_source_rgb(cr, 0.88, 0.89, 0.92);
    // A 2-pixel margin on each side separates neighbouring keys.
    cairo_rectangle(cr, x + 2, y + 2, kKeySize - 4, kKeySize - 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    if (m_keys[i] == kErase) {
      DrawEraseKey(cr, x, y, kKeySize);
      continue;
    }
    const char label[2] = {static_cast<char>(Cased(m_keys[i], keyCase)), '\0'};
    cairo_text_extents_t extents;
    cairo_text_extents(cr, label, &extents);
    // Subtracting the bearings centres the glyph's ink box in the cell, not its origin point.
    cairo_move_to(cr, x + (kKeySize - extents.width) / 2 - extents.x_bearing,
                  y + (kKeySize - extents.height) / 2 - extents.y_bearing);
    cairo_show_text(cr, label);
  }
  cairo_destroy(cr);
  std::string png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendPng, &png);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) return std::nullopt;
  // The image is returned as base64 text, so a page can show it directly.
  return Base64(png);
}

}  // namespace iprotect
