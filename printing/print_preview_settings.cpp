/*
 * Maps the preview window's combo choices onto CEF PDF print settings, and reads the printer list
 * with its default. A choice is matched by the text the combo shows in the current language. The
 * printer list comes from one enumeration of local and connected printers; the default printer's
 * name is then looked up in that list.
 */
#include "printing/print_preview_settings.h"

#include "core/logger.h"
#include "dui/paint_manager_ui.h"
#include "dui/ui_text.h"
#include "win32/format.h"
#include "win32/last_error.h"
#include "win32/printer.h"

namespace {

constexpr wchar_t kTag[] = L"CDUIPrint::CDUIPrint";

// The combo shows its items in the current language: so are they compared.
bool Shows(std::wstring_view item, std::wstring_view text) {
  // Turns the skin's item (a plain name such as "A4", or a language key) into the text the combo
  // shows, then compares that text exactly.
  return dui::ShownText(item, dui::CPaintManagerUI::m_nMultiLanguage) == text;
}

}  // namespace

bool ApplyPreviewChoice(std::wstring_view combo, std::wstring_view text, CefPdfPrintSettings& settings) {
  if (combo == kPrinterCombo) return false;
  if (combo == kLayoutCombo) {
    // Any text other than the landscape item, an empty one included, sets portrait.
    settings.landscape = Shows(kLandscapeItem, text) ? 1 : 0;
  } else if (combo == kPaperCombo) {
    // The loop does not stop at the first match, so if two items showed the same text the later
    // one would win; no match keeps the current size.
    for (const PreviewPaper& paper : kPreviewPapers) {
      if (Shows(paper.item, text)) {
        settings.page_width = paper.width;
        settings.page_height = paper.height;
      }
    }
  } else if (combo == kMarginsCombo) {
    for (const PreviewMargin& margin : kPreviewMargins) {
      if (Shows(margin.item, text)) settings.margin_type = margin.type;
    }
  }
  // An unknown combo name also reaches this line and asks for a new PDF without changing anything.
  return true;
}

void ApplyHeaderFooter(bool enabled, const std::wstring& pageUrl, CefPdfPrintSettings& settings) {
  settings.header_footer_enabled = enabled ? 1 : 0;
  settings.backgrounds_enabled = enabled ? 1 : 0;
  // Turning the option off clears only the flags; the previous header_footer_url is kept.
  if (enabled) settings.header_footer_url = pageUrl;
}

PrinterChoices ReadPrinterChoices() {
  PrinterChoices choices;
  std::vector<win32::PRINTER_INFO_5> printers;
  if (!win32::EnumPrintersW(win32::PRINTER_ENUM_LOCAL | win32::PRINTER_ENUM_CONNECTIONS, printers)) {
    WriteLog(kTag, win32::FormatW(L"EnumPrinters GetLastError %lu 297Line",
                                  static_cast<unsigned long>(win32::GetLastError())));
    return choices;
  }
  for (const win32::PRINTER_INFO_5& printer : printers) choices.names.push_back(printer.pPrinterName);
  win32::DWORD size = 0;
  // The call without a buffer only fills in the size needed; 0 means there is no default printer.
  win32::GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return choices;
  std::wstring name(size, L'\0');
  if (!win32::GetDefaultPrinterW(name.data(), &size)) return choices;
  // Drops the terminating NUL that the size counted.
  name.resize(size - 1);
  for (std::size_t i = 0; i < choices.names.size(); ++i) {
    if (choices.names[i] == name) {
      // With duplicate names, the last match is the one kept.
      choices.selected = static_cast<int>(i) + 1;
      choices.defaultPrinter = name;
    }
  }
  return choices;
}
