#include "dui/button_ui.h"

namespace dui {

CButtonUI::CButtonUI() { SetAttribute(L"align", L"center"); }

CControlUI* CButtonUI::GetInterface(std::wstring_view name) {
  return name == L"Button" ? this : CLabelUI::GetInterface(name);
}

bool CButtonUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  // The normal image is the button's face; the hover and pressed faces are
  // left to the theme's own feedback.
  if (name == L"normalimage") return CLabelUI::SetAttribute(L"bkimage", value);
  if (name == L"hotimage" || name == L"pushedimage" || name == L"disabledimage") return true;
  return CLabelUI::SetAttribute(name, value);
}

GtkWidget* CButtonUI::CreateWidget() {
  GtkWidget* button = gtk_button_new();
  gtk_container_add(GTK_CONTAINER(button), CLabelUI::CreateWidget());
  gtk_widget_show(LabelWidget());
  g_signal_connect(button, "clicked", G_CALLBACK(OnClickedSignal), this);
  return button;
}

std::string CButtonUI::ExtraCss() const {
  // The skin gives the size, so the theme's minimum size and padding go; a
  // skin that paints the face also takes the theme's frame away.
  std::string css = " * { min-height: 0; min-width: 0; padding: 0; }";
  if (m_dwBackColor || !m_sBkImage.empty()) {
    css += " button { background: none; border: none; box-shadow: none; }";
  }
  return css;
}

void CButtonUI::Activate() {
  if (m_pWidget && IsShown() && IsEnabled()) gtk_button_clicked(GTK_BUTTON(m_pWidget));
}

void CButtonUI::OnClicked() { Notify(L"click"); }

void CButtonUI::OnClickedSignal(GtkButton*, gpointer self) { static_cast<CButtonUI*>(self)->OnClicked(); }

}  // namespace dui
