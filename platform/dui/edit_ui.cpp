/*
 * Backs a one-line text field with a GtkEntry. Once the widget exists, the typed text lives in the
 * entry; m_sText holds the text before that and whatever SetText last stored. Setters store their
 * flags so CreateWidget can apply them to a widget made later. GTK signals become control
 * notifications, and m_bSettingText hides the "changed" signal caused by SetText, so only user
 * typing and TypeText report "textchanged".
 */
#include "dui/edit_ui.h"

#include "dui/ui_text.h"

namespace dui {

CControlUI* CEditUI::GetInterface(std::wstring_view name) {
  return name == L"Edit" ? this : CLabelUI::GetInterface(name);
}

// Reads on the UI thread, since other threads may ask. The text is returned raw, with no language
// variant chosen.
std::wstring CEditUI::GetText() const {
  std::wstring text;
  OnUiThread([&] { text = m_pWidget ? FromUtf8(gtk_entry_get_text(GTK_ENTRY(m_pWidget))) : m_sText; });
  return text;
}

void CEditUI::SetText(std::wstring_view text) {
  // The lambda works on an owned copy of the text, not on the caller's view.
  const std::wstring copy(text);
  OnUiThread([&] {
    m_sText = copy;
    ApplyText();
  });
}

void CEditUI::SetPasswordMode(bool password) {
  m_bPasswordMode = password;
  if (m_pWidget) gtk_entry_set_visibility(GTK_ENTRY(m_pWidget), !password);
}

void CEditUI::SetReadOnly(bool readOnly) {
  m_bReadOnly = readOnly;
  if (m_pWidget) gtk_editable_set_editable(GTK_EDITABLE(m_pWidget), !readOnly);
}

void CEditUI::SetMaxChar(int maxChar) {
  m_iMaxChar = maxChar;
  if (m_pWidget) gtk_entry_set_max_length(GTK_ENTRY(m_pWidget), maxChar);
}

// For these names a value that does not parse falls through to CLabelUI::SetAttribute, with the
// same name and value.
bool CEditUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  bool b = false;
  int n = 0;
  if (name == L"password" && ParseBool(value, &b)) {
    SetPasswordMode(b);
  } else if (name == L"readonly" && ParseBool(value, &b)) {
    SetReadOnly(b);
  } else if (name == L"maxchar" && ParseInt(value, &n)) {
    SetMaxChar(n);
  } else {
    return CLabelUI::SetAttribute(name, value);
  }
  return true;
}

GtkWidget* CEditUI::CreateWidget() {
  GtkWidget* entry = gtk_entry_new();
  auto* e = GTK_ENTRY(entry);
  gtk_entry_set_visibility(e, !m_bPasswordMode);
  gtk_editable_set_editable(GTK_EDITABLE(entry), !m_bReadOnly);
  gtk_entry_set_max_length(e, m_iMaxChar);
  // Keeps the entry's requested width minimal, so the rectangle from the layout decides its size.
  gtk_entry_set_width_chars(e, 1);
  g_signal_connect(entry, "activate",
                   G_CALLBACK(+[](GtkEntry*, gpointer self) { static_cast<CEditUI*>(self)->Notify(L"return"); }), this);
  g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable*, gpointer self) {
                     auto* edit = static_cast<CEditUI*>(self);
                     if (!edit->m_bSettingText) edit->Notify(L"textchanged");
                   }),
                   this);
  g_signal_connect(entry, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<CEditUI*>(self)->Notify(L"killfocus");
                     // Returning FALSE lets GTK's own focus handling go on.
                     return FALSE;
                   }),
                   this);
  g_signal_connect(entry, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<CEditUI*>(self)->Notify(L"setfocus");
                     return FALSE;
                   }),
                   this);
  return entry;
}

void CEditUI::ApplyText() {
  if (!m_pWidget) return;
  // Brackets the change so the "changed" handler skips "textchanged" for text set by code.
  m_bSettingText = true;
  gtk_entry_set_text(GTK_ENTRY(m_pWidget), ToUtf8(m_sText).c_str());
  m_bSettingText = false;
}

// Removes the theme's minimum height and vertical padding, so the entry fits a short layout
// rectangle.
std::string CEditUI::ExtraCss() const { return " * { min-height: 0; padding-top: 0; padding-bottom: 0; }"; }

void CEditUI::Activate() {
  if (m_pWidget && IsShown() && IsEnabled()) g_signal_emit_by_name(m_pWidget, "activate");
}

void CEditUI::TypeText(std::wstring_view text) {
  const std::wstring copy(text);
  OnUiThread([&] {
    // A hidden, disabled or read-only field silently ignores the typing.
    if (!m_pWidget || !IsShown() || !IsEnabled() || m_bReadOnly) return;
    auto* editable = GTK_EDITABLE(m_pWidget);
    // Deleting from 0 to -1 clears the whole text, and both edits emit "changed", which sends
    // "textchanged" because the guard flag is not set. The insert length is in UTF-8 bytes.
    gtk_editable_delete_text(editable, 0, -1);
    int position = 0;
    const std::string utf8 = ToUtf8(copy);
    gtk_editable_insert_text(editable, utf8.c_str(), static_cast<gint>(utf8.size()), &position);
  });
}

}  // namespace dui
