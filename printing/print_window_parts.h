#pragma once
// What the print windows share: the printer combo filled after the skin's
// own first item, the copies edit with its up and down buttons, names read
// without regard to case.
#include <string>
#include <string_view>
#include <vector>

#include "dui/combo_ui.h"
#include "dui/control_ui.h"

// Whether `a` and `b` are the same text but for case, as control classes
// and printer names are compared.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

// Appends one item per printer to `combo` and selects the default printer's
// (its position + 1: the skin's own item comes first), or the skin's item
// when the default is none of them; the selection event is raised. The
// printer chosen is the default one's name, or unchanged when none matched.
void FillPrinterCombo(dui::CComboUI* combo, const std::vector<std::wstring>& printers,
                      const std::wstring& defaultPrinter, std::wstring& chosen);

// The copies edit one step up or down: up adds 1; down takes 1 away, except
// that 0 and 1 become 1. Nothing without the edit.
void StepCopies(dui::CControlUI* edit, bool up);
// The copies in the edit (a text that is no number reads as 0), which is
// reset to "1"; 1 without the edit.
int ReadCopies(dui::CControlUI* edit);
