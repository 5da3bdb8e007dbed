#include "dui/window_edges.h"

#include <algorithm>

namespace dui {
namespace {

GdkCursorType CursorOf(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return GDK_TOP_LEFT_CORNER;
    case GDK_WINDOW_EDGE_NORTH:
      return GDK_TOP_SIDE;
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return GDK_TOP_RIGHT_CORNER;
    case GDK_WINDOW_EDGE_WEST:
      return GDK_LEFT_SIDE;
    case GDK_WINDOW_EDGE_EAST:
      return GDK_RIGHT_SIDE;
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return GDK_BOTTOM_LEFT_CORNER;
    case GDK_WINDOW_EDGE_SOUTH:
      return GDK_BOTTOM_SIDE;
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return GDK_BOTTOM_RIGHT_CORNER;
  }
  return GDK_LEFT_PTR;
}

}  // namespace

std::optional<GdkWindowEdge> EdgeAt(const win32::RECT& box, int width, int height, int x, int y) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const bool left = x < box.left;
  const bool right = !left && x >= width - box.right;
  const bool top = y < box.top;
  const bool bottom = !top && y >= height - box.bottom;
  if (top) return left ? GDK_WINDOW_EDGE_NORTH_WEST : right ? GDK_WINDOW_EDGE_NORTH_EAST : GDK_WINDOW_EDGE_NORTH;
  if (bottom) return left ? GDK_WINDOW_EDGE_SOUTH_WEST : right ? GDK_WINDOW_EDGE_SOUTH_EAST : GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

CWindowEdges::CWindowEdges(GtkWidget* window, const win32::RECT* box) : m_window(window), m_box(box) {
  gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_LEAVE_NOTIFY_MASK);
  // In the capture phase the window hears a press or a move before the
  // widget under the pointer does, and a claimed press never reaches it.
  m_press = gtk_gesture_multi_press_new(window);
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_press), 1);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_press), GTK_PHASE_CAPTURE);
  g_signal_connect(m_press, "pressed", G_CALLBACK(OnPressed), this);
  m_motion = gtk_event_controller_motion_new(window);
  gtk_event_controller_set_propagation_phase(m_motion, GTK_PHASE_CAPTURE);
  g_signal_connect(m_motion, "motion", G_CALLBACK(OnMotion), this);
  g_signal_connect(m_motion, "leave", G_CALLBACK(OnLeave), this);
  g_signal_connect(window, "unrealize", G_CALLBACK(OnUnrealize), this);
  // A press on the cover comes to the window itself, after the capture.
  g_signal_connect(window, "button-press-event", G_CALLBACK(OnCoverPress), this);
}

CWindowEdges::~CWindowEdges() {
  OnUnrealize(m_window, this);
  g_signal_handlers_disconnect_by_data(m_window, this);
  g_signal_handlers_disconnect_by_data(m_press, this);
  g_signal_handlers_disconnect_by_data(m_motion, this);
  g_object_unref(m_press);
  g_object_unref(m_motion);
}

std::optional<GdkWindowEdge> CWindowEdges::EdgeOf(const GdkEvent* event) const {
  GdkWindow* top = gtk_widget_get_window(m_window);
  if (!event || !top || !m_box) return std::nullopt;
  if (m_box->left <= 0 && m_box->top <= 0 && m_box->right <= 0 && m_box->bottom <= 0) return std::nullopt;
  // A maximised window has no edges to drag.
  if (gdk_window_get_state(top) & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return std::nullopt;
  double x = 0;
  double y = 0;
  if (!gdk_event_get_coords(event, &x, &y)) return std::nullopt;
  // The point in the window's own coordinates, from those of the (child)
  // window the event came to, without asking the X server.
  GdkWindow* window = event->any.window;
  while (window && window != top) {
    gdk_window_coords_to_parent(window, x, y, &x, &y);
    window = gdk_window_get_parent(window);
  }
  if (window != top) return std::nullopt;
  return EdgeAt(*m_box, gdk_window_get_width(top), gdk_window_get_height(top), static_cast<int>(x),
                static_cast<int>(y));
}

void CWindowEdges::CoverEdge(std::optional<GdkWindowEdge> edge) {
  if (edge == m_coveredEdge) return;
  m_coveredEdge = edge;
  GdkWindow* top = gtk_widget_get_window(m_window);
  if (!edge || !top) {
    if (m_cover) gdk_window_hide(m_cover);
    return;
  }
  if (!m_cover) {
    GdkWindowAttr attributes{};
    attributes.window_type = GDK_WINDOW_CHILD;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.width = attributes.height = 1;
    attributes.event_mask = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK;
    m_cover = gdk_window_new(top, &attributes, GDK_WA_X | GDK_WA_Y);
    // A browser view's window is one of the X server's own: only another
    // such window lies over it for the pointer.
    gdk_window_ensure_native(m_cover);
    gtk_widget_register_window(m_window, m_cover);
  }
  const int width = gdk_window_get_width(top);
  const int height = gdk_window_get_height(top);
  const win32::RECT& box = *m_box;
  const bool west =
      *edge == GDK_WINDOW_EDGE_WEST || *edge == GDK_WINDOW_EDGE_NORTH_WEST || *edge == GDK_WINDOW_EDGE_SOUTH_WEST;
  const bool east =
      *edge == GDK_WINDOW_EDGE_EAST || *edge == GDK_WINDOW_EDGE_NORTH_EAST || *edge == GDK_WINDOW_EDGE_SOUTH_EAST;
  const bool north =
      *edge == GDK_WINDOW_EDGE_NORTH || *edge == GDK_WINDOW_EDGE_NORTH_WEST || *edge == GDK_WINDOW_EDGE_NORTH_EAST;
  const bool south =
      *edge == GDK_WINDOW_EDGE_SOUTH || *edge == GDK_WINDOW_EDGE_SOUTH_WEST || *edge == GDK_WINDOW_EDGE_SOUTH_EAST;
  // The zone EdgeAt gives this edge: a corner's square, or the side between
  // the corners.
  const int x = west ? 0 : east ? width - box.right : box.left;
  const int right = west ? box.left : east ? width : width - box.right;
  const int y = north ? 0 : south ? height - box.bottom : box.top;
  const int bottom = north ? box.top : south ? height : height - box.bottom;
  gdk_window_move_resize(m_cover, x, y, std::max(right - x, 1), std::max(bottom - y, 1));
  GdkCursor* cursor = gdk_cursor_new_for_display(gdk_window_get_display(top), CursorOf(*edge));
  gdk_window_set_cursor(m_cover, cursor);
  g_object_unref(cursor);
  gdk_window_show(m_cover);  // and raised over the widgets' windows
  gdk_window_raise(m_cover);
}

void CWindowEdges::OnUnrealize(GtkWidget* window, gpointer data) {
  auto* self = static_cast<CWindowEdges*>(data);
  if (!self->m_cover) return;
  gtk_widget_unregister_window(window, self->m_cover);
  gdk_window_destroy(self->m_cover);
  self->m_cover = nullptr;
  self->m_coveredEdge.reset();
}

void CWindowEdges::OnPressed(GtkGestureMultiPress* gesture, int, double, double, gpointer data) {
  auto* self = static_cast<CWindowEdges*>(data);
  GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture));
  const GdkEvent* event = gtk_gesture_get_last_event(GTK_GESTURE(gesture), sequence);
  const std::optional<GdkWindowEdge> edge = self->EdgeOf(event);
  if (!edge) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  self->BeginResize(event, *edge);
  // The window manager has the pointer until the button goes up: the press
  // ends here (and the widget under it never hears of it).
  gtk_event_controller_reset(GTK_EVENT_CONTROLLER(gesture));
}

gboolean CWindowEdges::OnCoverPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<CWindowEdges*>(data);
  if (!self->m_cover || event->window != self->m_cover || event->button != 1) return FALSE;
  const auto* any = reinterpret_cast<const GdkEvent*>(event);
  if (const std::optional<GdkWindowEdge> edge = self->EdgeOf(any); edge && event->type == GDK_BUTTON_PRESS) {
    self->BeginResize(any, *edge);
  }
  return TRUE;  // the cover is the frame's alone
}

void CWindowEdges::BeginResize(const GdkEvent* event, GdkWindowEdge edge) {
  double rootX = 0;
  double rootY = 0;
  gdk_event_get_root_coords(event, &rootX, &rootY);
  gtk_window_begin_resize_drag(GTK_WINDOW(m_window), edge, 1, static_cast<int>(rootX), static_cast<int>(rootY),
                               gdk_event_get_time(event));
}

void CWindowEdges::OnMotion(GtkEventControllerMotion*, double, double, gpointer data) {
  auto* self = static_cast<CWindowEdges*>(data);
  GdkEvent* event = gtk_get_current_event();
  if (!event) return;
  const std::optional<GdkWindowEdge> edge = self->EdgeOf(event);
  // Not while a button is held: a drag that began inside stays the page's.
  GdkModifierType state{};
  const bool held = gdk_event_get_state(event, &state) && (state & GDK_BUTTON1_MASK);
  self->CoverEdge(held ? std::nullopt : edge);
  gdk_event_free(event);
}

void CWindowEdges::OnLeave(GtkEventControllerMotion*, gpointer data) {
  auto* self = static_cast<CWindowEdges*>(data);
  // Only the pointer leaving the window takes the cover away: the cover
  // showing under the pointer is a leave of the window beneath it.
  GdkEvent* event = gtk_get_current_event();
  if (!event) return;
  const bool left = event->type == GDK_LEAVE_NOTIFY &&
                    event->crossing.window == gtk_widget_get_window(self->m_window) &&
                    event->crossing.detail != GDK_NOTIFY_INFERIOR;
  gdk_event_free(event);
  if (left) self->CoverEdge(std::nullopt);
}

}  // namespace dui
