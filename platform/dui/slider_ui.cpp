/*
 * Turns a progress bar into a slider. A left-button press on the widget becomes ClickAt, which
 * maps the pixel to a value and notifies listeners only on a change.
 */
#include "dui/slider_ui.h"

#include <algorithm>

namespace dui {

GtkWidget* CSliderUI::CreateWidget() {
  GtkWidget* box = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), FALSE);
  gtk_container_add(GTK_CONTAINER(box), CProgressUI::CreateWidget());
  gtk_widget_show_all(box);
  g_signal_connect(box, "button-press-event", G_CALLBACK(OnButtonPress), this);
  return box;
}

void CSliderUI::ClickAt(int x) {
  OnUiThread([&] {
    if (!IsShown() || !IsEnabled()) return;
    const int width = std::max<int>(1, GetPos().Width());
    // Maps the clamped x linearly onto the range. With min 0, max 100 and width 200, x 50 gives 25
    // and x 300 counts as the edge, giving 100. Width is at least 1, so a zero-width bar never
    // divides by zero.
    const int value = GetMinValue() + (GetMaxValue() - GetMinValue()) * std::clamp(x, 0, width) / width;
    if (value == GetValue()) return;
    SetValue(value);
    Notify(L"valuechanged");
  });
}

gboolean CSliderUI::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->button != 1) return FALSE;
  static_cast<CSliderUI*>(self)->ClickAt(static_cast<int>(event->x));
  return TRUE;
}

}  // namespace dui
