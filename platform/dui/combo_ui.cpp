/*
 * Keeps the owned entries, the selected position and a GtkComboBoxText in step. FillWidget
 * rebuilds the widget's rows from the entries. SelectItem updates the entries' selected flags and
 * the widget, and sends "itemselect" when asked. m_bSyncing is set around the programmatic changes
 * FillWidget and SelectItem make, so OnChanged ignores the "changed" signal they cause; other
 * changes, such as a user's or ChooseItem's, reach SelectItem.
 */
#include "dui/combo_ui.h"

#include "dui/paint_manager_ui.h"
#include "dui/ui_text.h"

namespace dui {

CComboUI::~CComboUI() {
  for (CListLabelElementUI* item : m_items) delete item;
}

CControlUI* CComboUI::GetInterface(std::wstring_view name) {
  return name == L"Combo" ? this : CControlUI::GetInterface(name);
}

bool CComboUI::Add(CControlUI* entry) {
  auto* item = entry ? dynamic_cast<CListLabelElementUI*>(entry) : nullptr;
  // Non-entries, null included, are refused and not taken, so the caller keeps ownership of them.
  if (!item) return false;
  OnUiThread([&] {
    // Entries live in the list, not on the skin: they get no widget of their own.
    item->Init(nullptr, this);
    m_items.push_back(item);
    // An entry added already selected becomes the current one. With several such entries the last
    // one added wins, though the earlier ones keep their own flag.
    if (item->IsSelected()) m_iCurSel = GetCount() - 1;
    FillWidget();
  });
  return true;
}

void CComboUI::RemoveAll() {
  OnUiThread([&] {
    for (CListLabelElementUI* item : m_items) delete item;
    m_items.clear();
    m_iCurSel = -1;
    FillWidget();
  });
}

CListLabelElementUI* CComboUI::GetItemAt(int index) const {
  return index >= 0 && index < GetCount() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

// The position is validated before the hop to the UI thread. The event's lParam carries the
// previous position, which is -1 when nothing was selected.
bool CComboUI::SelectItem(int index, bool raiseEvent) {
  if (!GetItemAt(index)) return false;
  OnUiThread([&] {
    const int old = m_iCurSel;
    m_iCurSel = index;
    for (int i = 0; i < GetCount(); ++i) m_items[static_cast<std::size_t>(i)]->SetSelected(i == index);
    if (m_pWidget) {
      m_bSyncing = true;
      // Guarded so that the widget's changed signal does not call SelectItem a second time.
      gtk_combo_box_set_active(GTK_COMBO_BOX(m_pWidget), index);
      m_bSyncing = false;
    }
    if (raiseEvent) Notify(L"itemselect", static_cast<win32::WPARAM>(index), old);
  });
  return true;
}

void CComboUI::ChooseItem(int index) {
  OnUiThread([&] {
    // Applies the same state checks a user would face. The widget's changed signal then selects
    // the entry and notifies through OnChanged.
    if (m_pWidget && IsShown() && IsEnabled() && GetItemAt(index)) {
      gtk_combo_box_set_active(GTK_COMBO_BOX(m_pWidget), index);
    }
  });
}

std::wstring CComboUI::GetText() const {
  const CListLabelElementUI* item = GetItemAt(m_iCurSel);
  return item ? item->GetText() : std::wstring();
}

void CComboUI::ReloadText() {
  FillWidget();
  CControlUI::ReloadText();
}

bool CComboUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  // The drop-down's own look is the theme's.
  if (name == L"dropboxsize" || name == L"itemtextpadding" || name == L"itemfont") return true;
  return CControlUI::SetAttribute(name, value);
}

GtkWidget* CComboUI::CreateWidget() {
  GtkWidget* combo = gtk_combo_box_text_new();
  m_pWidget = combo;
  FillWidget();
  g_signal_connect(combo, "changed", G_CALLBACK(OnChanged), this);
  return combo;
}

std::string CComboUI::ExtraCss() const { return " * { min-height: 0; padding-top: 0; padding-bottom: 0; }"; }

// Rebuilds every row, so it runs after any change to the entries and on a text reload. The active
// row is restored from m_iCurSel, and -1 leaves no row active.
void CComboUI::FillWidget() {
  if (!m_pWidget) return;
  m_bSyncing = true;
  auto* combo = GTK_COMBO_BOX_TEXT(m_pWidget);
  gtk_combo_box_text_remove_all(combo);
  for (const CListLabelElementUI* item : m_items) {
    gtk_combo_box_text_append_text(combo, ToUtf8(item->GetText()).c_str());
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(combo), m_iCurSel);
  m_bSyncing = false;
}

void CComboUI::OnChanged(GtkComboBox* combo, gpointer self) {
  auto* control = static_cast<CComboUI*>(self);
  if (control->m_bSyncing) return;
  const int index = gtk_combo_box_get_active(combo);
  // Ignores -1 (no active row) and a reselection of the current entry, so no duplicate itemselect
  // is sent.
  if (index >= 0 && index != control->m_iCurSel) control->SelectItem(index, true);
}

}  // namespace dui
