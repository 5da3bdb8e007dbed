/*
 * Renders pages of a PDF file to a printer device context through poppler and cairo, and tells
 * whether a file can go to a sheet unscaled. Each entry point goes through Open, which keeps the
 * last document per thread and reopens it only when the path, device, inode, size or modification
 * time change. f_RenderPage fits one page centred in the printable area, turned a quarter when its
 * orientation differs from the area's. f_PrintsAsItIs needs print permission, a borderless sheet
 * and every page within a point of it.
 */
#include "pdfrender/pdf_render.h"

#include <poppler.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "win32/code_page.h"
#include "win32/printer_dc_cairo.h"

namespace pdfrender {
namespace {

// Lets unique_ptr hold poppler's GObjects, releasing them with g_object_unref.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Document = std::unique_ptr<PopplerDocument, ObjectUnref>;
using Page = std::unique_ptr<PopplerPage, ObjectUnref>;

// What tells one file from another, or from itself rewritten.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

// A print renders every page of one file in turn: the thread keeps the last
// document it opened while the file stays the same, so it is read once per
// job instead of once per page. A file replaced or rewritten is opened anew.
struct LastDocument {
  std::string path;
  FileIdentity identity;
  Document document;
};
// Each thread has its own cache, so threads rendering in parallel share no document and need no
// lock; the document stays open until another file is opened or the thread ends.
thread_local LastDocument t_last;

// Poppler opens by URI, so the native path is converted first; null comes back when either step
// fails.
Document OpenFile(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return nullptr;
  GError* error = nullptr;
  PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  if (error != nullptr) g_error_free(error);
  return Document(document);
}

// The document at `path`, shared with the thread's cache; null when it cannot
// be read.
PopplerDocument* Open(const std::wstring& widePath) {
  if (widePath.empty()) return nullptr;
  const std::string path = win32::NativePath(widePath);
  struct stat info {};
  // A missing or non-regular file also drops the cached document.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    t_last = {};
    return nullptr;
  }
  const FileIdentity identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
  // Same path and unchanged identity: the open document is reused.
  if (t_last.document && t_last.path == path && t_last.identity == identity) return t_last.document.get();
  t_last = {path, identity, OpenFile(path)};
  return t_last.document.get();
}

}  // namespace

unsigned f_GetPageCount(const std::wstring& path) {
  PopplerDocument* document = Open(path);
  if (document == nullptr) return 0;
  const int pages = poppler_document_get_n_pages(document);
  // A page count of zero or less is reported as 0.
  return pages > 0 ? static_cast<unsigned>(pages) : 0;
}

win32::BOOL f_RenderPage(const std::wstring& path, win32::HDC dc, unsigned page) {
  // Pages are numbered from 1; poppler's index is one less.
  if (dc == nullptr || page == 0) return 0;
  PopplerDocument* document = Open(path);
  if (document == nullptr || page > static_cast<unsigned>(poppler_document_get_n_pages(document))) return 0;
  const Page source(poppler_document_get_page(document, static_cast<int>(page) - 1));
  if (!source) return 0;
  double width = 0;
  double height = 0;
  poppler_page_get_size(source.get(), &width, &height);  // points, as shown (its own turn applied)
  const double areaWidth = win32::GetDeviceCaps(dc, win32::HORZRES);
  const double areaHeight = win32::GetDeviceCaps(dc, win32::VERTRES);
  if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) return 0;
  cairo_t* cr = win32::PrinterPageCairo(dc);
  if (cr == nullptr) return 0;

  // A 612x792 portrait page on a 4800x3600 landscape area is turned; a square page never is.
  const bool turn = (width > height) != (areaWidth > areaHeight) && width != height;
  const double shownWidth = turn ? height : width;
  const double shownHeight = turn ? width : height;
  // The smaller ratio keeps the whole page visible: on a 4800x6400 area, 4800/612 ≈ 7.84 beats
  // 6400/792 ≈ 8.08, so the width fills the area.
  const double scale = std::min(areaWidth / shownWidth, areaHeight / shownHeight);
  cairo_save(cr);
  // cairo applies these in reverse order: the page centre moves to the origin, is scaled, turned,
  // then placed at the area centre.
  cairo_translate(cr, areaWidth / 2, areaHeight / 2);
  if (turn) cairo_rotate(cr, std::numbers::pi / 2);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -width / 2, -height / 2);
  // Clipping to the page box keeps any drawing outside it off the sheet.
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  poppler_page_render_for_printing(source.get(), cr);
  cairo_restore(cr);
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

win32::BOOL f_PrintsAsItIs(const std::wstring& path, win32::HDC dc) {
  if (dc == nullptr) return 0;
  PopplerDocument* document = Open(path);
  if (document == nullptr || (poppler_document_get_permissions(document) & POPPLER_PERMISSIONS_OK_TO_PRINT) == 0) {
    return 0;
  }
  const double dpi = win32::GetDeviceCaps(dc, win32::LOGPIXELSX);
  const int areaWidth = win32::GetDeviceCaps(dc, win32::HORZRES);
  const int areaHeight = win32::GetDeviceCaps(dc, win32::VERTRES);
  // Borderless: the printable area is the whole physical sheet, with no offset.
  if (dpi <= 0 || win32::GetDeviceCaps(dc, win32::PHYSICALOFFSETX) != 0 ||
      win32::GetDeviceCaps(dc, win32::PHYSICALOFFSETY) != 0 ||
      win32::GetDeviceCaps(dc, win32::PHYSICALWIDTH) != areaWidth ||
      win32::GetDeviceCaps(dc, win32::PHYSICALHEIGHT) != areaHeight) {
    return 0;
  }
  // The sheet in points; a point either way is no visible change of scale.
  const double sheetWidth = areaWidth * 72 / dpi;
  const double sheetHeight = areaHeight * 72 / dpi;
  const int pages = poppler_document_get_n_pages(document);
  for (int index = 0; index < pages; ++index) {
    const Page page(poppler_document_get_page(document, index));
    if (!page) return 0;
    double width = 0;
    double height = 0;
    poppler_page_get_size(page.get(), &width, &height);
    // At 600 dpi a 5100-pixel width is 612 points, so a 612.5-point page still matches.
    if (std::abs(width - sheetWidth) > 1 || std::abs(height - sheetHeight) > 1) return 0;
  }
  // A document with no pages never prints as it is.
  return pages > 0 ? 1 : 0;
}

}  // namespace pdfrender
