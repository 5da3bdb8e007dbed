#pragma once
// Printers of the print system (CUPS): OpenPrinterW, GetPrinterW level 2 and
// DocumentPropertiesW, with the DEVMODE and DEVNAMES layouts, and the global
// memory blocks (GlobalAlloc) they are handed over in.
#include <cstddef>
#include <string>

#include "win32/scalar_types.h"

namespace win32 {

using HGLOBAL = void*;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
std::size_t GlobalSize(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);  // null

inline constexpr short DMORIENT_PORTRAIT = 1;
inline constexpr short DMORIENT_LANDSCAPE = 2;
inline constexpr short DMPAPER_LETTER = 1;
inline constexpr short DMPAPER_A4 = 9;
inline constexpr short DMCOLOR_MONOCHROME = 1;
inline constexpr short DMCOLOR_COLOR = 2;
inline constexpr short DMDUP_SIMPLEX = 1;
inline constexpr short DMDUP_VERTICAL = 2;
inline constexpr short DMDUP_HORIZONTAL = 3;
inline constexpr DWORD DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8,
                       DM_COPIES = 0x100, DM_COLOR = 0x800, DM_DUPLEX = 0x1000;

struct DEVMODEW {
  wchar_t dmDeviceName[32] = {};
  unsigned short dmSpecVersion = 0x0401;
  unsigned short dmDriverVersion = 0;
  unsigned short dmSize = sizeof(DEVMODEW);
  unsigned short dmDriverExtra = 0;
  DWORD dmFields = 0;
  short dmOrientation = DMORIENT_PORTRAIT;
  short dmPaperSize = DMPAPER_A4;
  short dmPaperLength = 0;  // tenths of a millimetre
  short dmPaperWidth = 0;
  short dmScale = 100;
  short dmCopies = 1;
  short dmDefaultSource = 0;
  short dmPrintQuality = 0;
  short dmColor = DMCOLOR_MONOCHROME;
  short dmDuplex = DMDUP_SIMPLEX;
};

// Offsets in characters from the start of the block; the names follow as
// NUL-terminated wide texts.
struct DEVNAMES {
  unsigned short wDriverOffset = 0;
  unsigned short wDeviceOffset = 0;
  unsigned short wOutputOffset = 0;
  unsigned short wDefault = 0;
};

struct PRINTER_INFO_2 {
  std::wstring pPrinterName;
  std::wstring pPortName;    // the queue's device URI
  std::wstring pDriverName;  // the make and model
  bool hasDevMode = false;
  DEVMODEW devMode;
};

using HPRINTER = struct PrinterHandle*;

// FALSE with `error` set when the print system does not know the printer.
BOOL OpenPrinterW(const std::wstring& name, HPRINTER* printer, DWORD& error);
BOOL ClosePrinter(HPRINTER printer);
BOOL GetPrinterW(HPRINTER printer, PRINTER_INFO_2& info, DWORD& error);
// The printer's default settings (DM_OUT_BUFFER).
BOOL DocumentPropertiesW(HPRINTER printer, DEVMODEW& devMode, DWORD& error);

inline constexpr DWORD ERROR_INVALID_PRINTER_NAME_ = 1801;

}  // namespace win32
