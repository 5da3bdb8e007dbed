#pragma once
// What the print preview window's choices make of the PDF settings (paper,
// layout, margins, header and footer), and the printers it offers.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cef/browser/cef_pdf_print.h"

// The skin's combos and option, by name.
inline constexpr wchar_t kPrinterCombo[] = L"Printer";
inline constexpr wchar_t kLayoutCombo[] = L"Layout";
inline constexpr wchar_t kPaperCombo[] = L"Paper";
inline constexpr wchar_t kMarginsCombo[] = L"Margins";

// The combos' items as the skin writes them: a paper's name, or the
// language key of a text that reads differently in each language.
struct PreviewPaper {
  std::wstring_view item;  // the "Paper" combo's item
  int width;               // micrometres
  int height;
};

inline constexpr std::array kPreviewPapers = {
    PreviewPaper{L"A0", 841000, 1189000},
    PreviewPaper{L"A1", 594000, 841000},
    PreviewPaper{L"A2", 420000, 594000},
    PreviewPaper{L"A3", 297000, 420000},
    PreviewPaper{L"A4", 210000, 297000},
    PreviewPaper{L"A5", 148000, 210000},
    PreviewPaper{L"%[IDL_PRINT_PAPER_LETTER]", 216000, 279000},
    PreviewPaper{L"%[IDL_PRINT_PAPER_LEGAL]", 216000, 356000},
    PreviewPaper{L"%[IDL_PRINT_PAPER_TABLOID]", 279000, 432000},
};

struct PreviewMargin {
  std::wstring_view item;
  cef_pdf_print_margin_type_t type;
};

inline constexpr std::array kPreviewMargins = {
    PreviewMargin{L"%[IDL_PRINT_MARGIN_DEFAULT]", PDF_PRINT_MARGIN_DEFAULT},
    PreviewMargin{L"%[IDL_PRINT_MARGIN_NONE]", PDF_PRINT_MARGIN_NONE},
    PreviewMargin{L"%[IDL_PRINT_MARGIN_MINIMUM]", PDF_PRINT_MARGIN_MINIMUM},
};

inline constexpr wchar_t kLandscapeItem[] = L"%[IDL_PRINT_LANDSCAPE]";

// A choice `text` (as shown, in the current language) of the combo `combo` applied to `settings`: the layout sets
// or clears landscape; a paper or margin not in its table leaves the
// settings as they are. True when the choice asks for a new PDF (every combo
// but the printer's).
bool ApplyPreviewChoice(std::wstring_view combo, std::wstring_view text, CefPdfPrintSettings& settings);

// The header and footer option: with it, backgrounds too, and the page's
// address in the footer; the title stays empty.
void ApplyHeaderFooter(bool enabled, const std::wstring& pageUrl, CefPdfPrintSettings& settings);

struct PrinterChoices {
  std::vector<std::wstring> names;  // in the print system's order
  // The "Printer" combo's item to select: the default printer's position + 1
  // (the skin's own "save as PDF" item comes first), or 0 when the default
  // printer is none of the names.
  int selected = 0;
  std::wstring defaultPrinter;  // empty when none of the names
};

// The printers and the default one. A failed enumeration is logged and
// leaves the list empty (only saving is offered then).
PrinterChoices ReadPrinterChoices();
