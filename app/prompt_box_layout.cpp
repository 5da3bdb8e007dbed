/*
 * Shared layout steps for the message boxes: one shows a control's text as HTML in a colour, and
 * the other hides Cancel in one-button mode and places the ok button.
 */
#include "app/prompt_box_layout.h"

#include "dui/label_ui.h"

namespace prompt_box_layout {

void SetHtmlText(dui::CControlUI* textControl, const std::wstring& text, std::uint32_t color) {
  if (!textControl) return;
  // HTML rendering is switched on only when the control answers the "Label" interface; any other
  // control just takes the text and colour.
  if (auto* label = static_cast<dui::CLabelUI*>(textControl->GetInterface(L"Label"))) label->SetShowHtml(true);
  textControl->SetText(text);
  textControl->SetTextColor(color);
}

void PlaceButtons(dui::CControlUI* ok, dui::CControlUI* cancel, dui::SIZE okPlace, bool oneButton) {
  if (cancel) cancel->SetVisible(!oneButton);
  if (!ok) return;
  ok->SetVisible(true);
  if (!oneButton) {
    ok->SetFixedXY(okPlace);
  } else if (dui::CControlUI* parent = ok->GetParent()) {
    // Centred from fixed widths: a parent 300 wide with an ok button 80 wide gives x = (300 - 80)
    // / 2 = 110, and the row stays okPlace.cy.
    ok->SetFixedXY({(parent->GetFixedWidth() - ok->GetFixedWidth()) / 2, okPlace.cy});
  }
  ok->NeedParentUpdate();
}

}  // namespace prompt_box_layout
