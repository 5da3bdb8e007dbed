/*
 * Shows the current language's variant of a control's text in a GtkLabel, either as plain text or
 * as Pango markup converted from HTML. Alignment, wrapping and HTML mode are kept in fields and
 * applied to the label whenever it exists. m_pLabel is set only in CreateWidget, so earlier
 * setters just store values.
 */
#include "dui/label_ui.h"

#include "dui/paint_manager_ui.h"
#include "dui/ui_text.h"

namespace dui {

CControlUI* CLabelUI::GetInterface(std::wstring_view name) {
  return name == L"Label" ? this : CControlUI::GetInterface(name);
}

// Runs on the UI thread and applies the text again, since the switch changes both plain versus
// markup and wrapping.
void CLabelUI::SetShowHtml(bool showHtml) {
  OnUiThread([&] {
    m_bShowHtml = showHtml;
    if (m_pWidget) ApplyText();
  });
}

void CLabelUI::SetMultiLine(bool multiLine) {
  m_bMultiLine = multiLine;
  if (m_pLabel) ApplyAlignment();
}

bool CLabelUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  bool b = false;
  if (name == L"showhtml" && ParseBool(value, &b)) {
    SetShowHtml(b);
  } else if (name == L"multiline" && ParseBool(value, &b)) {
    SetMultiLine(b);
  } else if (name == L"align") {
    // An align or valign value outside the listed words is rejected without changing the field.
    if (value == L"left") {
      m_xAlign = 0.0f;
    } else if (value == L"center") {
      m_xAlign = 0.5f;
    } else if (value == L"right") {
      m_xAlign = 1.0f;
    } else {
      return false;
    }
  } else if (name == L"valign") {
    if (value == L"top") {
      m_yAlign = 0.0f;
    } else if (value == L"center" || value == L"vcenter") {
      m_yAlign = 0.5f;
    } else if (value == L"bottom") {
      m_yAlign = 1.0f;
    } else {
      return false;
    }
  } else {
    return CControlUI::SetAttribute(name, value);
  }
  if (m_pLabel) ApplyAlignment();
  return true;
}

// The text GTK actually displays, with markup removed, unlike GetText. It is empty before the
// widget exists.
std::wstring CLabelUI::GetShownText() const {
  std::wstring text;
  OnUiThread([&] {
    if (m_pLabel) text = FromUtf8(gtk_label_get_text(GTK_LABEL(m_pLabel)));
  });
  return text;
}

GtkWidget* CLabelUI::CreateWidget() {
  m_pLabel = gtk_label_new(nullptr);
  ApplyAlignment();
  return m_pLabel;
}

void CLabelUI::ApplyAlignment() {
  auto* label = GTK_LABEL(m_pLabel);
  gtk_label_set_xalign(label, m_xAlign);
  gtk_label_set_yalign(label, m_yAlign);
  // Justification only affects how wrapped lines sit against each other, whereas xalign places the
  // whole block.
  gtk_label_set_justify(label, m_xAlign == 0.5f   ? GTK_JUSTIFY_CENTER
                               : m_xAlign == 1.0f ? GTK_JUSTIFY_RIGHT
                                                  : GTK_JUSTIFY_LEFT);
  // The rectangle decides the size: a long text wraps or ends in an ellipsis
  // instead of widening the label.
  gtk_label_set_line_wrap(label, m_bMultiLine || m_bShowHtml);
  gtk_label_set_ellipsize(label, m_bMultiLine || m_bShowHtml ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
  // Shrinks the label's natural width request, so it never asks for more than its rectangle.
  gtk_label_set_max_width_chars(label, 1);
}

void CLabelUI::ApplyText() {
  if (!m_pLabel) return;
  // Alignment is applied first because wrapping depends on m_bShowHtml.
  ApplyAlignment();
  // Picks the variant for the global language index in CPaintManagerUI::m_nMultiLanguage from the
  // "a|b|c" text.
  const std::wstring shown = ShownText(m_sText, CPaintManagerUI::m_nMultiLanguage);
  if (m_bShowHtml) {
    gtk_label_set_markup(GTK_LABEL(m_pLabel), HtmlToMarkup(shown).c_str());
  } else {
    gtk_label_set_text(GTK_LABEL(m_pLabel), ToUtf8(shown).c_str());
  }
}

}  // namespace dui
