#include "printing/dui_print_file.h"

#include <utility>
#include <vector>

#include "printing/print_preview_settings.h"
#include "printing/print_window_parts.h"
#include "win32/window.h"

namespace {

std::vector<std::wstring> PrintersButFax() {
  // A fax takes no documents of the bank.
  std::vector<std::wstring> printers;
  for (std::wstring& name : ReadPrinterChoices().names) {
    if (!EqualsNoCase(name, L"Fax")) printers.push_back(std::move(name));
  }
  return printers;
}

}  // namespace

CDUIPrintFile::CDUIPrintFile(win32::HWND resultWindow)
    : CPrintChoiceWindow(PrintersButFax(), L"%[IDL_PRINT_TITLE_FILE]"), m_printer(resultWindow) {}

CDUIPrintFile::~CDUIPrintFile() = default;

void CDUIPrintFile::DownPrintFile(const std::wstring& urlOrBase64, const std::wstring& fileType, int timeoutMs) {
  if (urlOrBase64.empty()) return;
  m_bBusy = true;
  // The window shows no progress: the fetch reports to no one.
  m_printer.DownPrintFile(urlOrBase64, fileType, timeoutMs, nullptr);
  m_bBusy = false;
}

void CDUIPrintFile::DownPrintFileWithPost(const std::wstring& json, const std::wstring& url,
                                          const std::wstring& fileType, int timeoutMs) {
  if (url.empty()) return;
  m_bBusy = true;
  m_printer.DownPrintFileWithPost(json, url, fileType, timeoutMs, nullptr);
  m_bBusy = false;
}

win32::LRESULT CDUIPrintFile::HandleMessage(win32::UINT uMsg, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (uMsg == win32::WM_SHOWWINDOW && wParam == 0) {
    // Hidden: the document is no longer offered, so a later failed fetch
    // never shows the window with an old one.
    m_bBusy = true;
    m_printer.Forget();
  }
  return CPrintChoiceWindow::HandleMessage(uMsg, wParam, lParam);
}

void CDUIPrintFile::StartPrint(const std::wstring& printer, int copies) {
  // One without a document ends in "print failed".
  m_printer.Print(printer, copies);
}
