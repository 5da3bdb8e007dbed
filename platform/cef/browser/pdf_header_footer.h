#pragma once
// The header and footer of a printed page, which WebKit's print operation
// cannot draw: the PDF it wrote is redrawn page by page with the texts in
// the margins, as the framework lays them out (date and title at the top,
// address and "page/pages" at the bottom). Any thread.
#include <string>

namespace cef_internal {

struct PdfHeaderFooter {
  std::string title;
  std::string url;
  std::string date;
  // The page's margins, in points: the texts are centred in them.
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;
};

// Replaces the PDF at `path` (atomically, keeping its mode) by the same pages
// with `texts` drawn on each. False when it could not be read or the new file
// not written; the file is then as it was.
bool StampHeaderFooter(const std::string& path, const PdfHeaderFooter& texts);

}  // namespace cef_internal
