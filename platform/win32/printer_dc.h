#pragma once
// Printer device contexts on the print system (CUPS) and cairo: CreateDCW for
// a printer, its capabilities, and the document calls. A document becomes
// one print job: StartDocW creates the job (a queue that refuses jobs makes it
// fail), the pages are drawn into a PDF that cairo writes, and EndDoc hands
// that PDF to the job; AbortDoc cancels it.
//
// Device units are the printer's dots (LOGPIXELSX per inch); the origin is the
// top left corner of the printable area, as on the printers of the system the
// callers were written for. A context belongs to one thread at a time.
#include <string>

#include "win32/printer.h"
#include "win32/scalar_types.h"

namespace win32 {

using HDC = struct DeviceContext*;

struct DOCINFOW {
  std::wstring lpszDocName;  // the job's name
};

inline constexpr int SP_ERROR = -1;

// GetDeviceCaps indices a renderer uses.
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;  // printable width, millimetres
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;  // printable width, dots
inline constexpr int VERTRES = 10;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int PHYSICALWIDTH = 110;  // the sheet, dots
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;  // the unprintable edge, dots
inline constexpr int PHYSICALOFFSETY = 113;
inline constexpr int DT_RASPRINTER = 2;

// A context for the printer `device` with the settings `devMode` (paper,
// orientation, copies, colour, resolution in dmPrintQuality when positive); null
// `devMode` takes the printer's defaults. `driver` and `output` are not
// needed to find a printer here. Null, with the last error set, when the
// print system does not know the printer or cannot be reached.
HDC CreateDCW(const std::wstring& driver, const std::wstring& device, const std::wstring& output,
              const DEVMODEW* devMode);
// The context for the DEVNAMES and DEVMODE blocks of a print dialog (the
// framework's helper); null when the names are missing or CreateDCW fails.
HDC AfxCreateDC(HGLOBAL devNames, HGLOBAL devMode);
// A document still open is aborted.
BOOL DeleteDC(HDC dc);

int GetDeviceCaps(HDC dc, int index);

// The job's id (> 0), or SP_ERROR: no context, a document already open, the
// printer gone or refusing jobs.
int StartDocW(HDC dc, const DOCINFOW& info);
// > 0 on success. A page already begun stays the one being drawn: a second
// StartPage never adds an empty sheet.
int StartPage(HDC dc);
int EndPage(HDC dc);
// Hands the document to the job; a page begun but never drawn on is left
// out, and a document without pages cancels its job (nothing to print is no
// failure). SP_ERROR when the print system did not take the document; the
// job is then cancelled.
int EndDoc(HDC dc);
// Ends the document with the PDF file at `path` as its pages, in place of
// anything drawn: for a file that already is the pages as they would be drawn
// (each page the sheet's size, nothing to fit or turn), handed to the job as
// it is, under the same job options. As EndDoc otherwise; a file that cannot
// be read cancels the job and fails.
int EndDocWithPdfFile(HDC dc, const std::wstring& path);
// Cancels the job; nothing of the document is printed.
int AbortDoc(HDC dc);

}  // namespace win32
