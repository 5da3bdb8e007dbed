/*
 * Gives the printer device context calls a CUPS and cairo back end. CreateDCW finds the
 * destination, opens a connection of its own, and fixes the sheet, margins, resolution, copies and
 * colour in a DeviceContext; GetDeviceCaps answers from those values. StartDocW creates the CUPS
 * job and a cairo PDF surface whose bytes Append collects in memory, and StartPage and EndPage
 * wrap each page in a transform to dots. EndDoc finishes the surface and streams the PDF to the
 * job, EndDocWithPdfFile sends a file instead, and AbortDoc cancels. Each of the three calls
 * CloseDocument, so the context can start another document.
 */
#include "win32/printer_dc.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "win32/code_page.h"
#include "win32/last_error.h"
#include "win32/printer_dc_cairo.h"

// State of one printer context; HDC points at it. dest, http and info are owned here and freed
// only by Free, while the document fields below are reset by CloseDocument after every document.
struct win32::DeviceContext {
  cups_dest_t* dest = nullptr;
  http_t* http = nullptr;
  cups_dinfo_t* info = nullptr;
  // The sheet as it lies for the drawing (turned for landscape), in points.
  double sheetWidth = 0;
  double sheetHeight = 0;
  double left = 0, top = 0, right = 0, bottom = 0;  // unprintable edges, points
  double dpi = 300;
  std::string media;  // the PWG name of the paper
  int copies = 0;     // 0: the printer's default
  short color = 0;    // DMCOLOR_COLOR or DMCOLOR_MONOCHROME; 0: the printer's default
  // The document being made.
  int job = 0;
  std::string title;
  // The PDF bytes cairo has written so far, filled through Append.
  std::string pdf;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // pageOpen holds between StartPage and EndPage; pageDrawn is set once PrinterPageCairo hands out
  // the context, so an untouched page can be dropped.
  bool pageOpen = false;
  bool pageDrawn = false;
  // Pages shown to the surface; when EndDoc finds 0 it cancels the job instead of sending.
  int pages = 0;
};

namespace win32 {
namespace {

// About 2.835 points per millimetre; 210 mm is about 595.3 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr int kConnectTimeoutMs = 30000;

struct Paper {
  short code;
  double widthMm;
  double heightMm;
};
// Upright sizes in millimetres for the paper codes the settings may name; an unknown code leaves
// PaperOf at A4.
constexpr Paper kPapers[] = {
    {DMPAPER_LETTER, 215.9, 279.4}, {3 /* tabloid */, 279.4, 431.8}, {5 /* legal */, 215.9, 355.6},
    {8 /* A3 */, 297, 420},         {DMPAPER_A4, 210, 297},          {11 /* A5 */, 148, 210},
};

// The paper of the settings in millimetres, upright; A4 when they name none
// this layer knows.
void PaperOf(const DEVMODEW& mode, double& width, double& height) {
  // Explicit sizes win only when both fields are flagged and positive; they are in tenths of a
  // millimetre, so 2100 by 2970 gives 210 by 297.
  if ((mode.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) == (DM_PAPERWIDTH | DM_PAPERLENGTH) && mode.dmPaperWidth > 0 &&
      mode.dmPaperLength > 0) {
    width = mode.dmPaperWidth / 10.0;
    height = mode.dmPaperLength / 10.0;
    return;
  }
  width = 210;
  height = 297;
  for (const Paper& paper : kPapers) {
    if (paper.code == mode.dmPaperSize) {
      width = paper.widthMm;
      height = paper.heightMm;
    }
  }
}

// The settings' dmPrintQuality when positive, else the printer's default printer-resolution, else
// 300.
double ResolutionOf(const DeviceContext& dc, const DEVMODEW& mode) {
  if (mode.dmPrintQuality > 0) return mode.dmPrintQuality;
  ipp_attribute_t* value = cupsFindDestDefault(dc.http, dc.dest, dc.info, "printer-resolution");
  if (value != nullptr && ippGetValueTag(value) == IPP_TAG_RESOLUTION) {
    int y = 0;
    ipp_res_t units = IPP_RES_PER_INCH;
    const int x = ippGetResolution(value, 0, &y, &units);
    // Only the horizontal value is used; dots per centimetre become dots per inch, so 118 gives
    // about 299.7.
    if (x > 0) return units == IPP_RES_PER_CM ? x * 2.54 : x;
  }
  return 300;
}

// Releases in dependency order: the drawing context before its surface, the destination info
// before the connection it was fetched over, and the destination last.
void Free(DeviceContext* dc) {
  if (dc->cr != nullptr) cairo_destroy(dc->cr);
  if (dc->surface != nullptr) cairo_surface_destroy(dc->surface);
  if (dc->info != nullptr) cupsFreeDestInfo(dc->info);
  if (dc->http != nullptr) httpClose(dc->http);
  if (dc->dest != nullptr) cupsFreeDests(1, dc->dest);
  delete dc;
}

// Resets everything of one document but keeps the destination and connection, so StartDocW can run
// again on the same context. shrink_to_fit releases the memory of a large PDF.
void CloseDocument(DeviceContext& dc) {
  if (dc.cr != nullptr) cairo_destroy(dc.cr);
  if (dc.surface != nullptr) cairo_surface_destroy(dc.surface);
  dc.cr = nullptr;
  dc.surface = nullptr;
  dc.pdf.clear();
  dc.pdf.shrink_to_fit();
  dc.job = 0;
  dc.pageOpen = false;
  dc.pageDrawn = false;
  dc.pages = 0;
}

// Callers run this before CloseDocument, which zeroes the job id.
void CancelJob(DeviceContext& dc) {
  if (dc.job > 0) cupsCancelDestJob(dc.http, dc.dest, dc.job);
}

// The cairo write callback: closure is the context's pdf string, and each chunk cairo emits is
// appended; it never reports failure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The job's options: the paper, and the copies and colour the settings name. The pages
// already lie as they are to be printed, so the queue is told to turn
// nothing, whatever orientation it would default to.
int JobOptions(const DeviceContext& dc, cups_option_t** options) {
  // count and the options array grow together through cupsAddOption; the caller frees both with
  // cupsFreeOptions.
  int count = 0;
  if (!dc.media.empty()) count = cupsAddOption("media", dc.media.c_str(), count, options);
  count = cupsAddOption("orientation-requested", "3", count, options);
  if (dc.copies > 0) count = cupsAddOption("copies", std::to_string(dc.copies).c_str(), count, options);
  if (dc.color != 0) {
    count = cupsAddOption("print-color-mode", dc.color == DMCOLOR_COLOR ? "color" : "monochrome", count, options);
  }
  return count;
}

// Hands `pdf` to the job as its document.
bool Send(DeviceContext& dc, const std::string& pdf) {
  // The last argument marks this as the job's last document, so the job is complete once it is
  // sent.
  if (cupsStartDestDocument(dc.http, dc.dest, dc.info, dc.job, dc.title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
      HTTP_STATUS_CONTINUE) {
    return false;
  }
  constexpr std::size_t kChunk = 64 * 1024;
  // Written in 64 KiB pieces: a 150 KiB PDF goes as 64, 64 and 22 KiB.
  for (std::size_t at = 0; at < pdf.size(); at += kChunk) {
    const std::size_t length = std::min(kChunk, pdf.size() - at);
    if (cupsWriteRequestData(dc.http, pdf.data() + at, length) != HTTP_STATUS_CONTINUE) {
      // The document request is still finished so the connection is not left mid-request; the call
      // fails either way.
      cupsFinishDestDocument(dc.http, dc.dest, dc.info);
      return false;
    }
  }
  return cupsFinishDestDocument(dc.http, dc.dest, dc.info) == IPP_STATUS_OK;
}

bool SendDrawn(DeviceContext& dc) {
  // Finishing makes cairo flush the trailing PDF through Append into dc.pdf; only then is the
  // buffer whole and ready to send.
  cairo_surface_finish(dc.surface);
  return cairo_surface_status(dc.surface) == CAIRO_STATUS_SUCCESS && Send(dc, dc.pdf);
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // An empty file succeeds here with no bytes; EndDocWithPdfFile refuses it.
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

HDC CreateDCW(const std::wstring& /*driver*/, const std::wstring& device, const std::wstring& /*output*/,
              const DEVMODEW* devMode) {
  // An empty name fails like an unknown printer, without asking CUPS.
  cups_dest_t* dest =
      device.empty() ? nullptr : cupsGetNamedDest(CUPS_HTTP_DEFAULT, WideToUtf8(device).c_str(), nullptr);
  if (dest == nullptr) {
    SetLastError(ERROR_INVALID_PRINTER_NAME_);
    return nullptr;
  }
  auto* dc = new DeviceContext;
  dc->dest = dest;
  // A connection of the context's own: the job's requests never meet those
  // of other code on the calling thread's shared connection.
  dc->http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
  // A failed connection and failed destination info end the same way: the context is freed and the
  // server reported unavailable.
  dc->info = dc->http == nullptr ? nullptr : cupsCopyDestInfo(dc->http, dest);
  if (dc->info == nullptr) {
    Free(dc);
    SetLastError(RPC_S_SERVER_UNAVAILABLE_);
    return nullptr;
  }
  // Null settings read as all zero: no fields flagged, paper code 0 giving A4, portrait, and the
  // printer's resolution.
  const DEVMODEW mode = devMode != nullptr ? *devMode : DEVMODEW{};
  double widthMm = 0;
  double heightMm = 0;
  PaperOf(mode, widthMm, heightMm);
  // PWG sizes are in hundredths of a millimetre, so A4 is looked up as 21000 by 29700; a size PWG
  // does not know leaves media empty, and the job then names no media.
  if (const pwg_media_t* media = pwgMediaForSize(static_cast<int>(std::lround(widthMm * 100)),
                                                 static_cast<int>(std::lround(heightMm * 100)))) {
    dc->media = media->pwg;
  }
  // The printer's unprintable edges for this paper; none when it names none.
  cups_size_t size{};
  double left = 0, top = 0, right = 0, bottom = 0;
  if (!dc->media.empty() &&
      cupsGetDestMediaByName(dc->http, dest, dc->info, dc->media.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0) {
    // Margins come in hundredths of a millimetre: 423 is 4.23 mm, about 12 points.
    left = size.left / 100.0 * kPointsPerMm;
    right = size.right / 100.0 * kPointsPerMm;
    top = size.top / 100.0 * kPointsPerMm;
    bottom = size.bottom / 100.0 * kPointsPerMm;
  }
  if (mode.dmOrientation == DMORIENT_LANDSCAPE) {
    // Turned a quarter counter-clockwise: the sheet's bottom edge becomes the left.
    dc->sheetWidth = heightMm * kPointsPerMm;
    dc->sheetHeight = widthMm * kPointsPerMm;
    dc->left = bottom;
    dc->top = left;
    dc->right = top;
    dc->bottom = right;
  } else {
    dc->sheetWidth = widthMm * kPointsPerMm;
    dc->sheetHeight = heightMm * kPointsPerMm;
    dc->left = left;
    dc->top = top;
    dc->right = right;
    dc->bottom = bottom;
  }
  dc->dpi = ResolutionOf(*dc, mode);
  // Settings that name copies are followed even when the queue would make
  // more by default.
  if (devMode != nullptr && (mode.dmFields & DM_COPIES) != 0) dc->copies = std::max<short>(mode.dmCopies, 1);
  if (devMode != nullptr && (mode.dmFields & DM_COLOR) != 0) {
    // Any value other than DMCOLOR_COLOR counts as monochrome.
    dc->color = mode.dmColor == DMCOLOR_COLOR ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  }
  return dc;
}

HDC AfxCreateDC(HGLOBAL devNames, HGLOBAL devMode) {
  if (devNames == nullptr) return nullptr;
  const auto* names = static_cast<const DEVNAMES*>(GlobalLock(devNames));
  // The DEVNAMES offsets count wide characters from the start of the block; the strings are copied
  // before the block is unlocked.
  const auto* text = reinterpret_cast<const wchar_t*>(names);
  const std::wstring driver = text + names->wDriverOffset;
  const std::wstring device = text + names->wDeviceOffset;
  const std::wstring output = text + names->wOutputOffset;
  GlobalUnlock(devNames);
  const auto* mode = devMode == nullptr ? nullptr : static_cast<const DEVMODEW*>(GlobalLock(devMode));
  HDC dc = CreateDCW(driver, device, output, mode);
  if (mode != nullptr) GlobalUnlock(devMode);
  return dc;
}

BOOL DeleteDC(HDC dc) {
  if (dc == nullptr) return 0;
  // A job still open is cancelled rather than left unfinished on the server.
  if (dc->job > 0) AbortDoc(dc);
  Free(dc);
  return 1;
}

int GetDeviceCaps(HDC dc, int index) {
  if (dc == nullptr) return 0;
  // dots turns points into printer dots, so 595.3 points at 300 dpi is 2480; mm turns points into
  // whole millimetres.
  const auto dots = [&](double points) { return static_cast<int>(std::lround(points * dc->dpi / 72.0)); };
  const auto mm = [](double points) { return static_cast<int>(std::lround(points / kPointsPerMm)); };
  switch (index) {
    case TECHNOLOGY:
      return DT_RASPRINTER;
    case HORZSIZE:
      // Printable sizes are the sheet less both unprintable edges of that axis.
      return mm(dc->sheetWidth - dc->left - dc->right);
    case VERTSIZE:
      return mm(dc->sheetHeight - dc->top - dc->bottom);
    case HORZRES:
      return dots(dc->sheetWidth - dc->left - dc->right);
    case VERTRES:
      return dots(dc->sheetHeight - dc->top - dc->bottom);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return static_cast<int>(std::lround(dc->dpi));
    case PHYSICALWIDTH:
      return dots(dc->sheetWidth);
    case PHYSICALHEIGHT:
      return dots(dc->sheetHeight);
    case PHYSICALOFFSETX:
      return dots(dc->left);
    case PHYSICALOFFSETY:
      return dots(dc->top);
    default:
      return 0;
  }
}

int StartDocW(HDC dc, const DOCINFOW& info) {
  // One document at a time: a second StartDocW while a job is open fails.
  if (dc == nullptr || dc->job > 0) return SP_ERROR;
  dc->title = WideToUtf8(info.lpszDocName);
  cups_option_t* options = nullptr;
  const int count = JobOptions(*dc, &options);
  int job = 0;
  const ipp_status_t status = cupsCreateDestJob(dc->http, dc->dest, dc->info, &job, dc->title.c_str(), count, options);
  cupsFreeOptions(count, options);
  // Any status above the last success code, or no job id, is a failure; a queue that does not
  // exist is reported as an invalid printer name.
  if (status > IPP_STATUS_OK_EVENTS_COMPLETE || job <= 0) {
    SetLastError(status == IPP_STATUS_ERROR_NOT_FOUND ? ERROR_INVALID_PRINTER_NAME_ : ERROR_GEN_FAILURE);
    return SP_ERROR;
  }
  dc->job = job;
  // The surface is sized to the whole sheet in points, so every page has that size, and the margin
  // offset is applied per page in StartPage.
  dc->surface = cairo_pdf_surface_create_for_stream(Append, &dc->pdf, dc->sheetWidth, dc->sheetHeight);
  dc->cr = cairo_create(dc->surface);
  // A surface that could not be made shows as a failed context too; the job just created is then
  // cancelled.
  if (cairo_status(dc->cr) != CAIRO_STATUS_SUCCESS) {
    CancelJob(*dc);
    CloseDocument(*dc);
    return SP_ERROR;
  }
  return job;
}

int StartPage(HDC dc) {
  if (dc == nullptr || dc->job <= 0) return SP_ERROR;
  // Repeated calls keep the page already begun, so no second transform is stacked on it.
  if (dc->pageOpen) return 1;
  dc->pageOpen = true;
  dc->pageDrawn = false;
  cairo_save(dc->cr);
  // Moves the origin to the printable corner and scales points to dots: at 300 dpi the scale is
  // 0.24, so 300 units are one inch.
  cairo_translate(dc->cr, dc->left, dc->top);
  cairo_scale(dc->cr, 72.0 / dc->dpi, 72.0 / dc->dpi);
  return 1;
}

int EndPage(HDC dc) {
  if (dc == nullptr || !dc->pageOpen) return SP_ERROR;
  // Restoring first drops the page transform, so the next StartPage starts again from points.
  cairo_restore(dc->cr);
  cairo_show_page(dc->cr);
  dc->pageOpen = false;
  ++dc->pages;
  return cairo_status(dc->cr) == CAIRO_STATUS_SUCCESS ? 1 : SP_ERROR;
}

int EndDoc(HDC dc) {
  if (dc == nullptr || dc->job <= 0) return SP_ERROR;
  if (dc->pageOpen) {
    // A page begun but never handed out is closed without cairo_show_page, so no blank sheet is
    // added.
    if (dc->pageDrawn) {
      EndPage(dc);
    } else {
      cairo_restore(dc->cr);
      dc->pageOpen = false;
    }
  }
  // With no pages nothing is sent and the call succeeds; the job is cancelled instead.
  const bool sent = dc->pages == 0 || SendDrawn(*dc);
  if (!sent || dc->pages == 0) CancelJob(*dc);
  CloseDocument(*dc);
  if (!sent) SetLastError(ERROR_GEN_FAILURE);
  return sent ? 1 : SP_ERROR;
}

int EndDocWithPdfFile(HDC dc, const std::wstring& path) {
  if (dc == nullptr || dc->job <= 0) return SP_ERROR;
  std::string pdf;
  // Anything drawn is discarded by CloseDocument; only the file's bytes reach the job.
  const bool sent = ReadWhole(NativePath(path), pdf) && !pdf.empty() && Send(*dc, pdf);
  if (!sent) {
    CancelJob(*dc);
    SetLastError(ERROR_GEN_FAILURE);
  }
  CloseDocument(*dc);
  return sent ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc) {
  if (dc == nullptr || dc->job <= 0) return SP_ERROR;
  CancelJob(*dc);
  CloseDocument(*dc);
  return 1;
}

cairo_t* PrinterPageCairo(HDC dc) {
  if (dc == nullptr || !dc->pageOpen) return nullptr;
  // Handing out the context marks the page as drawn, so EndDoc keeps it even if nothing visible
  // was painted.
  dc->pageDrawn = true;
  return dc->cr;
}

}  // namespace win32
