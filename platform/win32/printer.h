#pragma once
// Printers of the print system (CUPS): OpenPrinterW, GetPrinterW level 2 and
// DocumentPropertiesW, with the DEVMODE and DEVNAMES layouts, and the global
// memory blocks (GlobalAlloc) they are handed over in.
#include <cstddef>
#include <string>
#include <vector>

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
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER_ = 122;
inline constexpr DWORD RPC_S_SERVER_UNAVAILABLE_ = 1722;

// Printers the print system offers, level 5 of the enumeration.
inline constexpr DWORD PRINTER_ENUM_LOCAL = 0x2;
inline constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x4;
inline constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x4;

struct PRINTER_INFO_5 {
  std::wstring pPrinterName;
  std::wstring pPortName;  // the queue's device URI
  DWORD Attributes = 0;    // PRINTER_ATTRIBUTE_DEFAULT for the default printer
};

// Every queue of the print server in name order; saved instances of a queue
// ("name/instance") are no printers of their own and are left out. No
// printers is a success with an empty list; a print server that cannot be
// reached fails (FALSE, last error RPC_S_SERVER_UNAVAILABLE_) and leaves the
// list empty.
BOOL EnumPrintersW(DWORD flags, std::vector<PRINTER_INFO_5>& printers);

// The default printer's name (the user's saved choice, else the server's).
// `size` is in characters with the final NUL: a null or too small buffer
// answers FALSE with ERROR_INSUFFICIENT_BUFFER_ and the size needed; no
// default printer answers FALSE with ERROR_FILE_NOT_FOUND. Sets the last error.
BOOL GetDefaultPrinterW(wchar_t* buffer, DWORD* size);

}  // namespace win32
