#include "win32/printer.h"

#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "win32/code_page.h"
#include "win32/last_error.h"

struct win32::PrinterHandle {
  cups_dest_t* dest = nullptr;
};

namespace win32 {
namespace {

// A block remembers its size in a header in front of the caller's bytes.
struct alignas(std::max_align_t) BlockHeader {
  std::size_t size;
};

BlockHeader* Header(HGLOBAL block) { return static_cast<BlockHeader*>(block); }

std::wstring Option(const cups_dest_t* dest, const char* name) {
  const char* value = cupsGetOption(name, dest->num_options, dest->options);
  return value == nullptr ? L"" : Utf8ToWideLossy(value);
}

struct DestInfoFreer {
  void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};

// A job option's default for the printer: the saved choice (the user's
// lpoptions or the server's own) first, then the printer's default. The
// destination list leaves out some of the printer's defaults, among them
// "media" and "sides" taken from its PPD, so those are asked of the printer.
std::wstring Default(const cups_dest_t* dest, cups_dinfo_t* info, const char* name) {
  std::wstring saved = Option(dest, name);
  if (!saved.empty() || info == nullptr) return saved;
  ipp_attribute_t* value = cupsFindDestDefault(CUPS_HTTP_DEFAULT, const_cast<cups_dest_t*>(dest), info, name);
  char text[256];
  if (value == nullptr || ippAttributeString(value, text, sizeof text) == 0) return L"";
  return Utf8ToWideLossy(text);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT /*flags*/, std::size_t bytes) {
  // Blocks are always zero-filled; moveable blocks never move here.
  void* memory = std::calloc(1, sizeof(BlockHeader) + bytes);
  if (memory == nullptr) return nullptr;
  Header(memory)->size = bytes;
  return memory;
}

void* GlobalLock(HGLOBAL block) { return block == nullptr ? nullptr : Header(block) + 1; }
BOOL GlobalUnlock(HGLOBAL block) { return block != nullptr ? 1 : 0; }
std::size_t GlobalSize(HGLOBAL block) { return block == nullptr ? 0 : Header(block)->size; }

HGLOBAL GlobalFree(HGLOBAL block) {
  std::free(block);
  return nullptr;
}

BOOL OpenPrinterW(const std::wstring& name, HPRINTER* printer, DWORD& error) {
  cups_dest_t* dest = name.empty() ? nullptr : cupsGetNamedDest(CUPS_HTTP_DEFAULT, WideToUtf8(name).c_str(), nullptr);
  if (dest == nullptr) {
    error = ERROR_INVALID_PRINTER_NAME_;
    return 0;
  }
  *printer = new PrinterHandle{dest};
  return 1;
}

BOOL ClosePrinter(HPRINTER printer) {
  if (printer == nullptr) return 0;
  cupsFreeDests(1, printer->dest);
  delete printer;
  return 1;
}

BOOL GetPrinterW(HPRINTER printer, PRINTER_INFO_2& info, DWORD& error) {
  if (printer == nullptr) {
    error = ERROR_INVALID_PRINTER_NAME_;
    return 0;
  }
  info.pPrinterName = Utf8ToWideLossy(printer->dest->name);
  info.pPortName = Option(printer->dest, "device-uri");
  info.pDriverName = Option(printer->dest, "printer-make-and-model");
  info.hasDevMode = false;  // CUPS keeps no per-printer DEVMODE; the defaults are asked for
  return 1;
}

BOOL DocumentPropertiesW(HPRINTER printer, DEVMODEW& devMode, DWORD& error) {
  if (printer == nullptr) {
    error = ERROR_INVALID_PRINTER_NAME_;
    return 0;
  }
  devMode = DEVMODEW{};
  std::wcsncpy(devMode.dmDeviceName, Utf8ToWideLossy(printer->dest->name).c_str(), 31);
  devMode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_COLOR | DM_DUPLEX;
  // Without an answer from the printer the saved choices and the usual
  // defaults still make a usable DEVMODE.
  const std::unique_ptr<cups_dinfo_t, DestInfoFreer> info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, printer->dest));
  const auto value = [&](const char* name) { return Default(printer->dest, info.get(), name); };
  const std::wstring media = value("media");
  if (media.find(L"letter") != std::wstring::npos || media.find(L"Letter") != std::wstring::npos) {
    devMode.dmPaperSize = DMPAPER_LETTER;
  }
  const std::wstring orientation = value("orientation-requested");
  // Saved choices hold the enum's number, the printer's default its keyword.
  if (orientation == L"4" || orientation == L"5" || orientation == L"landscape" ||
      orientation == L"reverse-landscape") {
    devMode.dmOrientation = DMORIENT_LANDSCAPE;
  }
  const std::wstring copies = value("copies");
  if (!copies.empty()) devMode.dmCopies = static_cast<short>(std::wcstol(copies.c_str(), nullptr, 10));
  const std::wstring color = value("print-color-mode");
  devMode.dmColor = color == L"color" ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  const std::wstring sides = value("sides");
  devMode.dmDuplex = sides == L"two-sided-long-edge"    ? DMDUP_VERTICAL
                     : sides == L"two-sided-short-edge" ? DMDUP_HORIZONTAL
                                                        : DMDUP_SIMPLEX;
  return 1;
}

BOOL EnumPrintersW(DWORD /*flags*/, std::vector<PRINTER_INFO_5>& printers) {
  // The print server knows only its own queues and the ones it was told
  // about; local printers and connections are the same list here.
  printers.clear();
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE_);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    if (dest.instance != nullptr) continue;
    PRINTER_INFO_5 info;
    info.pPrinterName = Utf8ToWideLossy(dest.name);
    info.pPortName = Option(&dest, "device-uri");
    info.Attributes = dest.is_default ? PRINTER_ATTRIBUTE_DEFAULT : 0;
    printers.push_back(std::move(info));
  }
  cupsFreeDests(count, dests);
  SetLastError(ERROR_SUCCESS);
  return 1;
}

BOOL GetDefaultPrinterW(wchar_t* buffer, DWORD* size) {
  if (size == nullptr) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER_);
    return 0;
  }
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const std::wstring name = Utf8ToWideLossy(dest->name);
  cupsFreeDests(1, dest);
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER_);
    return 0;
  }
  std::wmemcpy(buffer, name.c_str(), needed);
  *size = needed;
  SetLastError(ERROR_SUCCESS);
  return 1;
}

}  // namespace win32
