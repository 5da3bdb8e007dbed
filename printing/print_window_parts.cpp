/*
 * Helpers for the print windows' controls: a case-blind compare, filling the printer combo after
 * the skin's first item, and stepping or reading the copies edit, whose text is read as a leading
 * decimal number.
 */
#include "printing/print_window_parts.h"

#include <cwchar>
#include <cwctype>

#include "dui/list_label_element_ui.h"
#include "win32/format.h"

namespace {

constexpr int kPrinterItemHeight = 26;
constexpr int kPrinterItemWidth = 242;

int NumberOf(const std::wstring& text) {
  // As the runtime's wide-text reading does: leading digits, else 0.
  return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

}  // namespace

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Compares one character at a time after towlower, so only characters whose case pairs one to
    // one match.
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

void FillPrinterCombo(dui::CComboUI* combo, const std::vector<std::wstring>& printers,
                      const std::wstring& defaultPrinter, std::wstring& chosen) {
  if (combo == nullptr) return;
  int selected = 0;
  for (std::size_t i = 0; i < printers.size(); ++i) {
    auto* item = new dui::CListLabelElementUI();
    item->SetText(printers[i]);
    item->SetToolTip(printers[i]);
    item->SetFixedHeight(kPrinterItemHeight);
    item->SetFixedWidth(kPrinterItemWidth);
    combo->Add(item);
    // If a name appears twice, the later position is the one selected.
    if (printers[i] == defaultPrinter) {
      selected = static_cast<int>(i) + 1;
      chosen = defaultPrinter;
    }
  }
  combo->SelectItem(selected, true);
}

void StepCopies(dui::CControlUI* edit, bool up) {
  if (edit == nullptr) return;
  int copies = NumberOf(edit->GetText());
  if (up) {
    ++copies;
  } else if (static_cast<unsigned>(copies) <= 1) {
    // For example, "1" stepped down stays 1, and "5" stepped down gives 4.
    copies = 1;
  } else {
    --copies;
  }
  edit->SetText(win32::FormatW(L"%d", copies));
}

int ReadCopies(dui::CControlUI* edit) {
  if (edit == nullptr) return 1;
  const int copies = NumberOf(edit->GetText());
  // The edit is reset after it is read, so the next job starts from one copy whatever this one
  // asked for.
  edit->SetText(L"1");
  return copies;
}
