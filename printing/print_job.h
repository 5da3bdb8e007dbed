#pragma once
// One print or save job of the print windows, run on their worker: the PDF
// printed page by page onto a printer context (as many times as the copies
// say) as one print job, or copied to a file the user names. One copy of a
// PDF whose pages already are the printer's sheets is handed to the print
// job as it is.
#include <optional>
#include <string>

#include "protocol/print_result.h"
#include "win32/window_handles.h"

// What the job prints, taken once when the worker wakes: changes of the
// window's settings during the job never reach it.
struct PrintJobSettings {
  std::wstring printerName;
  std::wstring pdfPath;
  int copies = 1;
  // Printed in colour whatever the printer's default; otherwise in the
  // printer's default colour mode.
  bool color = false;
  // The print job's name; the PDF's path when empty.
  std::wstring documentName;
};

// The printer item that saves the PDF instead of printing it.
inline constexpr wchar_t kSaveAsPdfPrinter[] = L"另存为PDF";

// Prints `pdfPath` (a file of the job's own, which nothing else writes) on the
// job's printer; the result code. Copies of 0 or less print nothing and
// still complete.
PrintResult PrintPdfFile(const PrintJobSettings& job);

// Asks for a file name (the save dialog, owned by `owner`) and copies the
// PDF there, replacing a file of that name whole; nothing when the user
// cancels.
std::optional<PrintResult> SavePdfFileAs(const std::wstring& pdfPath, win32::HWND owner);
