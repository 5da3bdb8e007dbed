#pragma once
// The native window of a browser: a window of the window layer. A browser's
// view becomes a child window of its parent through PlaceChildWindow, the one
// place that turns a widget into a window.
#include <gtk/gtk.h>

#include <string>

#include "win32/window_handles.h"

using cef_window_handle_t = win32::HWND;
using CefWindowHandle = cef_window_handle_t;

struct CefRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

namespace cef_internal {

// Makes `child` a shown child window of `parent` at `rect` (parent client
// coordinates). The window goes with the widget: when the widget is destroyed
// by any route, its window is destroyed too. Null when `parent` is no window.
cef_window_handle_t PlaceChildWindow(cef_window_handle_t parent, GtkWidget* child, const CefRect& rect);

// A top-level window of the layer for a browser that has no parent (a popup
// the client did not place); its client area is `width` x `height`.
cef_window_handle_t MakeTopLevelWindow(const std::string& title, int width, int height);

}  // namespace cef_internal
