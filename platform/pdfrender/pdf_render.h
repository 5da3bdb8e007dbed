#pragma once
// The PDF renderer that printing uses: how many pages a PDF file has, one
// page drawn onto a printer context (poppler and cairo), and whether drawing
// would change the document at all.
#include <string>

#include "win32/printer_dc.h"
#include "win32/scalar_types.h"

namespace pdfrender {

// The number of pages of the PDF file at `path`; 0 when it is missing or no
// PDF that can be read.
unsigned f_GetPageCount(const std::wstring& path);

// Draws page `page` (1-based) of the PDF file onto the page begun on the
// printer context `dc`, as large as it fits the printable area without
// changing its proportions, centred, and turned a quarter when the page lies
// the other way than the sheet (a landscape page on upright paper). FALSE
// when the file, the page or the context is wrong; nothing is drawn then.
win32::BOOL f_RenderPage(const std::wstring& path, win32::HDC dc, unsigned page);

// TRUE when f_RenderPage would draw every page of the PDF file at its own
// size, unturned and unmoved, on the context's sheet: the sheet has no
// unprintable edge and each page, as shown, is the sheet's size (within a
// point). The file then already is the pages a print of it would send.
// FALSE also for a document that forbids printing: the print system's
// filters refuse it as it is, while a drawn copy prints.
win32::BOOL f_PrintsAsItIs(const std::wstring& path, win32::HDC dc);

}  // namespace pdfrender
