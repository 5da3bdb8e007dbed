/*
 * Drives the GTK main loop from tests. PumpEvents drains pending work without blocking, and
 * PumpUntil repeats that with short sleeps until a condition holds. RenderWindowToPng draws a
 * window's container onto an image surface.
 */
#include "dui/ui_automation.h"

#include <gtk/gtk.h>

#include <thread>

#include "win32/window.h"

namespace dui {

void PumpEvents() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // done is checked before the deadline, so a condition that is already true answers true even
  // with a zero timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    PumpEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool RenderWindowToPng(win32::HWND hwnd, const std::string& path) {
  GtkWidget* container = win32::GetWindowContainer(hwnd);
  if (!container || !gtk_widget_get_realized(container)) return false;
  // Pending work runs first so that queued sizing and redraws settle before the allocation is
  // read.
  PumpEvents();
  const int width = gtk_widget_get_allocated_width(container);
  const int height = gtk_widget_get_allocated_height(container);
  if (width <= 1 || height <= 1) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(container, cr);
  cairo_destroy(cr);
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

}  // namespace dui
