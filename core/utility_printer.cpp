// CUtility: the device settings of a named printer for the print dialogs.
#include <cstring>
#include <memory>

#include "core/logger.h"
#include "core/utility.h"
#include "win32/format.h"

namespace {

constexpr wchar_t kTag[] = L"CUtility::GetPrinterDevice";

// Deleters for unique_ptr, so that each early return below closes the printer and frees any block
// made so far.
struct PrinterCloser {
  void operator()(win32::PrinterHandle* printer) const { win32::ClosePrinter(printer); }
};
struct BlockFreer {
  void operator()(void* block) const { win32::GlobalFree(block); }
};
using Block = std::unique_ptr<void, BlockFreer>;

// Builds a DEVNAMES block: the header, then the driver, printer and port names, each ending in a
// NUL, at offsets counted in wchar_t.
Block MakeDevNames(const win32::PRINTER_INFO_2& info) {
  // Example: with a 5-character header, driver "abc", printer "p" and port "x:" give offsets 5, 9
  // and 11 and a block of 14 characters.
  const std::size_t header = sizeof(win32::DEVNAMES) / sizeof(wchar_t) + 1;  // in characters
  const std::size_t chars =
      header + info.pDriverName.size() + 1 + info.pPrinterName.size() + 1 + info.pPortName.size() + 1;
  // GHND memory starts zeroed, so wDefault and any bytes not written are 0.
  Block block(win32::GlobalAlloc(win32::GHND, chars * sizeof(wchar_t)));
  if (!block) return nullptr;
  auto* names = static_cast<win32::DEVNAMES*>(win32::GlobalLock(block.get()));
  auto* text = reinterpret_cast<wchar_t*>(names);
  names->wDriverOffset = static_cast<unsigned short>(header);
  names->wDeviceOffset = static_cast<unsigned short>(names->wDriverOffset + info.pDriverName.size() + 1);
  names->wOutputOffset = static_cast<unsigned short>(names->wDeviceOffset + info.pPrinterName.size() + 1);
  names->wDefault = 0;
  // Each copy takes size() + 1 characters so that the terminating NUL goes along.
  std::wmemcpy(text + names->wDriverOffset, info.pDriverName.c_str(), info.pDriverName.size() + 1);
  std::wmemcpy(text + names->wDeviceOffset, info.pPrinterName.c_str(), info.pPrinterName.size() + 1);
  std::wmemcpy(text + names->wOutputOffset, info.pPortName.c_str(), info.pPortName.size() + 1);
  win32::GlobalUnlock(block.get());
  return block;
}

}  // namespace

win32::BOOL CUtility::GetPrinterDevice(const std::wstring& printerName, win32::HGLOBAL* devMode,
                                       win32::HGLOBAL* devNames) {
  WriteLog(kTag, L"come in");
  // Null outputs are refused before anything is opened.
  if (devMode == nullptr || devNames == nullptr) return 0;
  win32::HPRINTER raw = nullptr;
  win32::DWORD error = 0;
  if (!win32::OpenPrinterW(printerName, &raw, error)) {
    WriteLog(kTag, win32::FormatW(L"OpenPrinter nError=%d", error));
    return 0;
  }
  // Everything made below is released on every way out; only a complete
  // result reaches the caller.
  std::unique_ptr<win32::PrinterHandle, PrinterCloser> printer(raw);
  win32::PRINTER_INFO_2 info;
  if (!win32::GetPrinterW(printer.get(), info, error)) {
    WriteLog(kTag, win32::FormatW(L"GetPrinter nError=%d", error));
    return 0;
  }
  // The printer's own settings are used; only when GetPrinter gave none are the driver's defaults
  // asked of DocumentProperties.
  win32::DEVMODEW settings = info.devMode;
  if (!info.hasDevMode && !win32::DocumentPropertiesW(printer.get(), settings, error)) {
    WriteLog(kTag, win32::FormatW(L"DocumentProperties nError=%d", error));
    return 0;
  }
  // Room is left for dmDriverExtra bytes after the public fields; only the public fields are
  // copied, and the rest stays zeroed.
  Block mode(win32::GlobalAlloc(win32::GHND, sizeof settings + settings.dmDriverExtra));
  if (!mode) return 0;
  std::memcpy(win32::GlobalLock(mode.get()), &settings, sizeof settings);
  win32::GlobalUnlock(mode.get());
  // The names come from info, so the printer can close before they are built.
  printer.reset();
  Block names = MakeDevNames(info);
  // When this fails, mode is freed on return and the outputs stay untouched.
  if (!names) return 0;
  *devMode = mode.release();
  *devNames = names.release();
  return 1;
}
