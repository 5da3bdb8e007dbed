#pragma once
// The native window of a browser. Until the window layer joins, a browser's
// window is its GTK widget and a parent is a GTK container; at integration
// this becomes the window layer's HWND, and PlaceChildWindow() the one place
// that turns a widget into a child window of a parent.
#include <gtk/gtk.h>

using cef_window_handle_t = GtkWidget*;
using CefWindowHandle = cef_window_handle_t;

struct CefRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

namespace cef_internal {

// Puts `child` into `parent` at `rect` (a GtkFixed keeps the position, any
// other container just holds it) and shows it.
void PlaceChildWindow(cef_window_handle_t parent, GtkWidget* child, const CefRect& rect);

}  // namespace cef_internal
