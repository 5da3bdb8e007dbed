#pragma once
// The skin's size box of a window without a frame: a press of the left button
// on one of the window's edges or corners, within the size box's width of
// that edge, hands the resize to the window manager (as its own frame would),
// and the pointer shows the edge's cursor while it is there. The skin's
// controls and any child widget (a browser view) lie under the edges too: the
// window hears the pointer before them, so the edges stay the frame's; while
// the pointer is on an edge, an input-only window of the edge's size lies
// over them, which shows the edge's cursor whatever cursor they set.
#include <gtk/gtk.h>

#include <optional>

#include "win32/window_handles.h"

namespace dui {

// The edge (or corner) that point (x, y) of a width x height window lies on,
// for a size box of `box` (left, top, right and bottom widths); none inside
// the box or for a point outside the window.
std::optional<GdkWindowEdge> EdgeAt(const win32::RECT& box, int width, int height, int x, int y);

class CWindowEdges {
 public:
  // Watches `window` (a GtkWindow); `box` is read at each event, so a skin
  // may give it after this is made. No size box (all widths 0): nothing.
  CWindowEdges(GtkWidget* window, const win32::RECT* box);
  ~CWindowEdges();
  CWindowEdges(const CWindowEdges&) = delete;
  CWindowEdges& operator=(const CWindowEdges&) = delete;

 private:
  std::optional<GdkWindowEdge> EdgeOf(const GdkEvent* event) const;
  // Lays the input-only window over `edge` (none: takes it away).
  void CoverEdge(std::optional<GdkWindowEdge> edge);
  void BeginResize(const GdkEvent* press, GdkWindowEdge edge);
  static void OnUnrealize(GtkWidget* window, gpointer self);
  static gboolean OnCoverPress(GtkWidget* window, GdkEventButton* event, gpointer self);
  static void OnPressed(GtkGestureMultiPress* gesture, int presses, double x, double y, gpointer self);
  static void OnMotion(GtkEventControllerMotion* controller, double x, double y, gpointer self);
  static void OnLeave(GtkEventControllerMotion* controller, gpointer self);

  GtkWidget* m_window;
  const win32::RECT* m_box;
  GtkGesture* m_press = nullptr;
  GtkEventController* m_motion = nullptr;
  GdkWindow* m_cover = nullptr;
  std::optional<GdkWindowEdge> m_coveredEdge;
};

}  // namespace dui
