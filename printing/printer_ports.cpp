/*
 * Decides which printers sit on a local USB, parallel or serial port. Each printer's port field is
 * read as a CUPS device URI, mapped to a port name, and the name's prefix is checked. The file
 * also reads the default printer's name. A URI that is not recognised maps to an empty name, which
 * never counts as local.
 */
#include "printing/printer_ports.h"

#include <cwctype>

#include "core/logger.h"
#include "win32/format.h"
#include "win32/last_error.h"

namespace {

// The decimal number that is the whole of `text`; -1 when it is none (or
// too long to be a port's).
int WholeNumber(std::wstring_view text) {
  // At most three digits are accepted, so "lp0" to "lp999" work, while "lp" alone or "lp1a" gives
  // -1.
  if (text.empty() || text.size() > 3) return -1;
  int number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return -1;
    number = number * 10 + (c - L'0');
  }
  return number;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::wstring PortNameOfDeviceUri(std::wstring_view uri) {
  if (StartsWith(uri, L"usb://")) return L"USB001";
  if (StartsWith(uri, L"parallel:/dev/lp")) {
    const int n = WholeNumber(uri.substr(std::wstring_view(L"parallel:/dev/lp").size()));
    // Device numbers start at 0 and ports at 1, so "parallel:/dev/lp0" gives "LPT1:".
    return n < 0 ? L"" : L"LPT" + std::to_wstring(n + 1) + L":";
  }
  if (StartsWith(uri, L"serial:/dev/ttyS")) {
    std::wstring_view device = uri.substr(std::wstring_view(L"serial:/dev/ttyS").size());
    device = device.substr(0, device.find(L'?'));  // the line settings (baud=...) are no part of the port
    const int n = WholeNumber(device);
    // For example, "serial:/dev/ttyS1?baud=9600" keeps "1" and gives "COM2:".
    return n < 0 ? L"" : L"COM" + std::to_wstring(n + 1) + L":";
  }
  return L"";
}

bool IsLocalPortName(std::wstring_view port) {
  if (port.size() < 3) return false;
  std::wstring head;
  // Upper-casing the first three characters makes "usb001" count the same as "USB001".
  for (wchar_t c : port.substr(0, 3)) head += static_cast<wchar_t>(std::towupper(c));
  return head == L"USB" || head == L"LPT" || head == L"COM";
}

std::vector<std::wstring> LocalPortPrinters(const std::vector<win32::PRINTER_INFO_5>& printers) {
  std::vector<std::wstring> names;
  for (const win32::PRINTER_INFO_5& printer : printers) {
    // The enumeration's port field is taken as the queue's device URI.
    const std::wstring port = PortNameOfDeviceUri(printer.pPortName);
    WriteLog(L"printer port", printer.pPrinterName + L": " + (port.empty() ? L"-" : port));
    if (IsLocalPortName(port)) names.push_back(printer.pPrinterName);
  }
  return names;
}

std::vector<std::wstring> ReadLocalPortPrinters() {
  std::vector<win32::PRINTER_INFO_5> printers;
  if (!win32::EnumPrintersW(win32::PRINTER_ENUM_LOCAL | win32::PRINTER_ENUM_CONNECTIONS, printers)) {
    WriteLog(L"EnumPrinters GetLastError 297Line", win32::FormatW(L"%lu", win32::GetLastError()));
    return {};
  }
  return LocalPortPrinters(printers);
}

std::wstring ReadDefaultPrinterName() {
  win32::DWORD size = 0;
  win32::GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return L"";
  std::wstring name(size, L'\0');
  if (!win32::GetDefaultPrinterW(name.data(), &size)) return L"";
  // Cuts the name at the first NUL, which drops the terminator the size counted.
  name.resize(name.find(L'\0') == std::wstring::npos ? name.size() : name.find(L'\0'));
  return name;
}
