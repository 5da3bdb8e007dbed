/*
 * Places a browser's widget inside a GTK parent, sized from the rectangle.
 */
#include "cef/cef_window_handle.h"

namespace cef_internal {

void PlaceChildWindow(cef_window_handle_t parent, GtkWidget* child, const CefRect& rect) {
  // Zero or negative sizes become -1, GTK's natural size.
  gtk_widget_set_size_request(child, rect.width > 0 ? rect.width : -1, rect.height > 0 ? rect.height : -1);
  if (GTK_IS_FIXED(parent)) {
    gtk_fixed_put(GTK_FIXED(parent), child, rect.x, rect.y);
  } else {
    gtk_container_add(GTK_CONTAINER(parent), child);
  }
  gtk_widget_show(child);
}

}  // namespace cef_internal
