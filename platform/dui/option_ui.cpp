/*
 * Backs a check box or radio choice with a GTK check button. Clicks arrive in OnClicked, which
 * passes the wanted state to Selected; Selected stores it, pushes it back to the widget through
 * SyncWidget and clears the other options of its group found through the manager. m_bSyncing marks
 * widget changes made by this code, so the "clicked" signal they raise is ignored.
 */
#include "dui/option_ui.h"

#include "dui/paint_manager_ui.h"

namespace dui {

CControlUI* COptionUI::GetInterface(std::wstring_view name) {
  return name == L"Option" ? this : CButtonUI::GetInterface(name);
}

bool COptionUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  bool b = false;
  if (name == L"group") {
    SetGroup(value);
  } else if (name == L"selected" && ParseBool(value, &b)) {
    Selected(b, false);
  } else if (name == L"selectedimage" || name == L"selectedhotimage") {
    // Reported as handled without storing anything.
    return true;
  } else {
    return CButtonUI::SetAttribute(name, value);
  }
  return true;
}

GtkWidget* COptionUI::CreateWidget() {
  GtkWidget* check = gtk_check_button_new();
  gtk_container_add(GTK_CONTAINER(check), CLabelUI::CreateWidget());
  gtk_widget_show(LabelWidget());
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), m_bSelected);
  g_signal_connect(check, "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer self) { static_cast<COptionUI*>(self)->OnClicked(); }), this);
  return check;
}

void COptionUI::SyncWidget() {
  if (!m_pWidget) return;
  m_bSyncing = true;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_pWidget), m_bSelected);
  m_bSyncing = false;
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
  OnUiThread([&] {
    // Even without a change the widget is set back to the stored state.
    if (m_bSelected == selected) {
      SyncWidget();
      return;
    }
    m_bSelected = selected;
    SyncWidget();
    if (selected && !m_sGroupName.empty() && m_pManager) {
      for (COptionUI* other : m_pManager->GetOptionGroup(m_sGroupName)) {
        // Each other option is cleared with selected false, so it starts no clearing of its own.
        if (other != this) other->Selected(false, triggerEvent);
      }
    }
    if (triggerEvent) Notify(L"selectchanged");
  });
}

void COptionUI::OnClicked() {
  // The widget was set by SyncWidget, not by the user.
  if (m_bSyncing) return;
  const bool wanted = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_pWidget));
  Notify(L"click");
  // Clicking a selected group option would clear it; instead the check is put back and nothing
  // changes.
  if (!wanted && !m_sGroupName.empty()) {
    SyncWidget();  // a group always keeps one choice
    return;
  }
  Selected(wanted);
}

}  // namespace dui
