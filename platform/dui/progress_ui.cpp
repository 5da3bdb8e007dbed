/*
 * Draws a progress bar as a drawing area beneath the label's text in a GtkOverlay: OnDrawBar fills
 * the span that FilledSpan derives from the start value, the value and the range, in the
 * foreground colour. The value setters clamp into the range and queue a redraw.
 */
#include "dui/progress_ui.h"

#include <algorithm>

#include "dui/ui_text.h"

namespace dui {

CControlUI* CProgressUI::GetInterface(std::wstring_view name) {
  return name == L"Progress" ? this : CLabelUI::GetInterface(name);
}

// Changing the range neither clamps the stored value and start again nor redraws.
void CProgressUI::SetMinValue(int min) { m_nMin = min; }
void CProgressUI::SetMaxValue(int max) { m_nMax = max; }

void CProgressUI::SetValue(int value) {
  OnUiThread([&] {
    // The upper bound is at least m_nMin, so clamp always gets a valid range: with min 10 and max
    // 5 every value becomes 10.
    m_nValue = std::clamp(value, m_nMin, std::max(m_nMin, m_nMax));
    if (m_pWidget) gtk_widget_queue_draw(m_pWidget);
  });
}

void CProgressUI::SetStartValue(int value) {
  OnUiThread([&] {
    m_nStart = std::clamp(value, m_nMin, std::max(m_nMin, m_nMax));
    if (m_pWidget) gtk_widget_queue_draw(m_pWidget);
  });
}

bool CProgressUI::SetAttribute(std::wstring_view name, std::wstring_view value) {
  int n = 0;
  if (name == L"min" && ParseInt(value, &n)) {
    SetMinValue(n);
  } else if (name == L"max" && ParseInt(value, &n)) {
    SetMaxValue(n);
  } else if (name == L"value" && ParseInt(value, &n)) {
    SetValue(n);
  } else if (name == L"forecolor") {
    return ParseColor(ToUtf8(value), &m_dwForeColor);
  } else if (name == L"hor") {
    bool horizontal = true;
    // Only a horizontal value succeeds; false or an unparsable value reports failure.
    return ParseBool(value, &horizontal) && horizontal;  // vertical bars are not used
  } else {
    return CLabelUI::SetAttribute(name, value);
  }
  return true;
}

GtkWidget* CProgressUI::CreateWidget() {
  GtkWidget* overlay = gtk_overlay_new();
  GtkWidget* bar = gtk_drawing_area_new();
  g_signal_connect(bar, "draw", G_CALLBACK(OnDrawBar), this);
  gtk_container_add(GTK_CONTAINER(overlay), bar);
  gtk_widget_show(bar);
  GtkWidget* label = CLabelUI::CreateWidget();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), label);
  gtk_widget_show(label);
  return overlay;
}

void CProgressUI::FilledSpan(int width, double* from, double* to) const {
  // At least 1, so max equal to min divides by 1, not 0. With width 200, min 0, max 100, start 25
  // and value 75 the span runs from 50 to 150.
  const double range = std::max(1, m_nMax - m_nMin);
  *from = width * (m_nStart - m_nMin) / range;
  *to = width * (m_nValue - m_nMin) / range;
}

gboolean CProgressUI::OnDrawBar(GtkWidget* widget, cairo_t* cr, gpointer self) {
  const auto* progress = static_cast<CProgressUI*>(self);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  double from = 0;
  double to = 0;
  progress->FilledSpan(width, &from, &to);
  // An empty or reversed span draws nothing.
  if (to <= from) return FALSE;
  const std::uint32_t c = OpaqueColor(progress->m_dwForeColor);
  // The colour is read as alpha in the top byte, then red, green and blue, each scaled to 0..1.
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        ((c >> 24) & 0xFF) / 255.0);
  cairo_rectangle(cr, from, 0, to - from, height);
  cairo_fill(cr);
  return FALSE;
}

}  // namespace dui
