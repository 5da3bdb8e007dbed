// Position, size, state, parent and shape of windows.
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "win32/main_thread.h"
#include "win32/message_loop.h"
#include "win32/window.h"
#include "win32/internal/window_internal.h"

namespace win32 {
namespace {

using detail::FindWindow;
using detail::WindowRecord;

// Not a multiple of 4: never the handle of a window of the table, which
// hands out 0x10004, 0x10008... (once this was 0x10010, the fourth window's
// handle, whose rectangle then read as the monitor's).
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<std::intptr_t>(0x10002));

// The primary monitor's whole area or its work area (without panels).
RECT MonitorRect(bool workArea) {
  RECT result;
  // The lambda runs on the main thread, where GDK is used, and writes result through the
  // reference. result is set only when a display and a monitor exist.
  detail::CallOnMainThread([&result, workArea]() -> LRESULT {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return 0;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // When no monitor is marked primary, the first monitor is used instead.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return 0;
    GdkRectangle r;
    if (workArea) {
      gdk_monitor_get_workarea(monitor, &r);
    } else {
      gdk_monitor_get_geometry(monitor, &r);
    }
    // Width and height become right and bottom edges. For example, x=0, y=27, w=1920, h=1053 gives
    // {0,27,1920,1080}.
    result = {r.x, r.y, r.x + r.width, r.y + r.height};
    return 1;
  });
  return result;
}

// Pushes the record's rect onto the widget; the caller sets the rect first. For a top-level,
// pendingMove makes OnConfigure ignore events until the window manager reports exactly this rect.
// A child is resized and moved inside its parent's GtkLayout, in parent coordinates.
void ApplyRect(WindowRecord& r) {
  const RECT& rc = r.rect;
  if (detail::IsTopLevel(r)) {
    r.pendingMove = rc;
    gtk_window_move(GTK_WINDOW(r.widget), rc.left, rc.top);
    gtk_window_resize(GTK_WINDOW(r.widget), std::max(rc.Width(), 1), std::max(rc.Height(), 1));
  } else if (r.widget) {
    gtk_widget_set_size_request(r.widget, std::max(rc.Width(), 0), std::max(rc.Height(), 0));
    // A widget that is not inside a GtkLayout only gets its size request.
    if (GtkWidget* layout = gtk_widget_get_parent(r.widget); layout && GTK_IS_LAYOUT(layout)) {
      gtk_layout_move(GTK_LAYOUT(layout), r.widget, rc.left, rc.top);
    }
  }
}

void Present(WindowRecord& r) {
  GdkWindow* gdkWindow = gtk_widget_get_window(r.widget);
  // On X11 the present request gets a current server timestamp; on any other backend
  // GDK_CURRENT_TIME is passed.
  const guint32 time =
      gdkWindow && GDK_IS_X11_WINDOW(gdkWindow) ? gdk_x11_get_server_time(gdkWindow) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(r.widget), time);
}

BOOL ShowTopLevel(WindowRecord& r, int command) {
  auto* window = GTK_WINDOW(r.widget);
  // The no-activate commands, SW_HIDE and WS_EX_NOACTIVATE windows all turn off focus-on-map and
  // skip Present. The minimize commands return before Present in every case.
  const bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
                        command != SW_HIDE && !(r.exStyle & WS_EX_NOACTIVATE);
  gtk_window_set_focus_on_map(window, activate);
  gtk_widget_show(r.widget);
  switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // The flag is set at once, so the later window-state-event finds no change and sends no
      // second WM_SIZE.
      r.iconic = true;
      gtk_window_iconify(window);
      return TRUE_;
    case SW_MAXIMIZE:
      r.iconic = false;
      r.zoomed = true;
      gtk_window_deiconify(window);
      gtk_window_maximize(window);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // A restore undoes one level. A minimized window is deiconified and stays maximized if it
      // was; otherwise the window is unmaximized.
      if (r.iconic) {
        r.iconic = false;
        gtk_window_deiconify(window);
      } else if (r.zoomed) {
        r.zoomed = false;
        gtk_window_unmaximize(window);
      }
      break;
    default:
      break;
  }
  if (activate) Present(r);
  return TRUE_;
}

}  // namespace

void detail::NotifyGeometry(WindowRecord& record, const RECT& before) {
  // Suppose before is {0,0,100,100} and now is {10,0,110,100}. Only WM_MOVE with (10,0) is sent,
  // and no WM_SIZE, since the size is unchanged. WM_SIZE carries SIZE_MAXIMIZED while the window
  // is zoomed.
  const RECT& now = record.rect;
  if (now.left != before.left || now.top != before.top) {
    SendMessageW(record.handle, WM_MOVE, 0, MakeLParam(now.left, now.top));
  }
  if (now.Width() != before.Width() || now.Height() != before.Height()) {
    SendMessageW(record.handle, WM_SIZE, record.zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MakeLParam(now.Width(), now.Height()));
  }
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  // The repaint flag is ignored. The messages are sent at once, before the window manager confirms
  // anything.
  return detail::OnOwnerThread(hwnd, [=](WindowRecord& r) {
    const RECT before = r.rect;
    r.rect = {x, y, x + width, y + height};
    ApplyRect(r);
    detail::NotifyGeometry(r, before);
    return TRUE_;
  });
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return detail::OnOwnerThread(hwnd, [=](WindowRecord& r) {
    // Only HWND_TOPMOST and HWND_NOTOPMOST change anything, and only for top-levels. Every other
    // insertAfter value is ignored.
    if (detail::IsTopLevel(r) && !(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_TOPMOST) {
        r.exStyle |= WS_EX_TOPMOST;
        gtk_window_set_keep_above(GTK_WINDOW(r.widget), TRUE_);
      } else if (insertAfter == HWND_NOTOPMOST) {
        r.exStyle &= ~WS_EX_TOPMOST;
        gtk_window_set_keep_above(GTK_WINDOW(r.widget), FALSE_);
      }
    }
    // Geometry is skipped only when NOMOVE and NOSIZE are both set. For example, SWP_NOMOVE with
    // cx=300, cy=200 on {10,20,110,120} gives {10,20,310,220}.
    if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
      const RECT before = r.rect;
      const int left = (flags & SWP_NOMOVE) ? before.left : x;
      const int top = (flags & SWP_NOMOVE) ? before.top : y;
      const int width = (flags & SWP_NOSIZE) ? before.Width() : cx;
      const int height = (flags & SWP_NOSIZE) ? before.Height() : cy;
      r.rect = {left, top, left + width, top + height};
      ApplyRect(r);
      detail::NotifyGeometry(r, before);
    }
    return TRUE_;
  });
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  // The desktop handle is not in the table, so it answers the primary monitor's full area.
  if (hwnd == kDesktop) {
    *rect = MonitorRect(false);
    return TRUE_;
  }
  return detail::OnOwnerThread(hwnd, [rect](WindowRecord& r) {
    RECT result = r.rect;
    // A child's rectangle is kept in its parent's coordinates.
    for (HWND parent = r.parent; parent;) {
      auto p = FindWindow(parent);
      if (!p) break;
      result.left += p->rect.left;
      result.right += p->rect.left;
      result.top += p->rect.top;
      result.bottom += p->rect.top;
      parent = p->parent;
    }
    *rect = result;
    return TRUE_;
  });
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  return detail::OnOwnerThread(hwnd, [rect](WindowRecord& r) {
    *rect = RECT{0, 0, r.rect.Width(), r.rect.Height()};
    return TRUE_;
  });
}

BOOL ShowWindow(HWND hwnd, int command) {
  return detail::OnOwnerThread(hwnd, [hwnd, command](WindowRecord& r) -> BOOL {
    const bool wasVisible = r.visible;
    // Every command except SW_HIDE shows the window. WM_SHOWWINDOW is sent only on a change, and a
    // window without a widget only flips the flag.
    const bool show = command != SW_HIDE;
    if (show != wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE_ : FALSE_, 0);
    r.visible = show;
    if (!r.widget) return wasVisible;
    if (!show) {
      gtk_widget_hide(r.widget);
    } else if (detail::IsTopLevel(r)) {
      ShowTopLevel(r, command);
    } else {
      gtk_widget_show(r.widget);
    }
    return wasVisible ? TRUE_ : FALSE_;
  });
}

BOOL SetForegroundWindow(HWND hwnd) {
  return detail::OnOwnerThread(hwnd, [](WindowRecord& r) -> BOOL {
    if (!detail::IsTopLevel(r)) return FALSE_;
    Present(r);
    return TRUE_;
  });
}

HWND GetForegroundWindow() {
  // The lambda runs on the main thread because it queries GTK. The first active top-level in table
  // order wins; if none is active, the result is null.
  return reinterpret_cast<HWND>(detail::CallOnMainThread([]() -> LRESULT {
    for (auto& record : detail::AllWindows()) {
      if (detail::IsTopLevel(*record) && gtk_window_is_active(GTK_WINDOW(record->widget))) {
        return reinterpret_cast<LRESULT>(record->handle);
      }
    }
    return 0;
  }));
}

HWND GetDesktopWindow() { return kDesktop; }

HWND GetParent(HWND hwnd) {
  auto record = FindWindow(hwnd);
  // The parent of a child comes first, then the owner of a top-level. The result is null for an
  // unknown handle and for a top-level with no owner.
  return record ? (record->parent ? record->parent : record->ownerWindow) : nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  // The desktop handle means no parent. Top-levels and windows without a widget return 0, and so
  // does a target that is unknown or has no container. Otherwise the old parent is returned, or
  // kDesktop if there was none.
  if (newParent == kDesktop) newParent = nullptr;
  return reinterpret_cast<HWND>(detail::OnOwnerThread(child, [newParent](WindowRecord& r) -> LRESULT {
    if (detail::IsTopLevel(r) || !r.widget) return 0;
    GtkWidget* target = nullptr;
    if (newParent) {
      auto parent = FindWindow(newParent);
      if (!parent || !parent->container) return 0;
      target = parent->container;
    }
    const HWND oldParent = r.parent;
    // The extra reference keeps the widget alive between gtk_container_remove, which drops the
    // container's reference, and its placement in the new target.
    g_object_ref(r.widget);
    if (GtkWidget* old = gtk_widget_get_parent(r.widget)) {
      gtk_container_remove(GTK_CONTAINER(old), r.widget);
    }
    GtkWidget* oldHolder = r.holder;
    r.holder = nullptr;
    if (!target) {
      // On the desktop the child keeps its widget alive in a hidden
      // top-level of its own until it is given a parent again or destroyed.
      r.holder = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      target = gtk_layout_new(nullptr, nullptr);
      gtk_container_add(GTK_CONTAINER(r.holder), target);
    }
    gtk_layout_put(GTK_LAYOUT(target), r.widget, r.rect.left, r.rect.top);
    g_object_unref(r.widget);
    // The old holder is destroyed only after the widget has left it, so destroying the holder does
    // not take the widget with it.
    if (oldHolder) gtk_widget_destroy(oldHolder);
    r.parent = newParent;
    return reinterpret_cast<LRESULT>(oldParent ? oldParent : kDesktop);
  }));
}

BOOL SetWindowRgn(HWND hwnd, const std::optional<RoundRectRgn>& region, BOOL) {
  return detail::OnOwnerThread(hwnd, [region](WindowRecord& r) -> BOOL {
    if (!r.widget) return FALSE_;
    if (!region) {
      gtk_widget_shape_combine_region(r.widget, nullptr);
      return TRUE_;
    }
    // The round rectangle as rows of pixels: the corner rows are inset by
    // the ellipse, the rows between them are one rectangle.
    const RECT& rc = region->rect;
    // For a 100x60 rect with a 20x20 ellipse, rx=ry=10 and cornerRows=10. Row 0 gives dy=0.95 and
    // inset ceil(6.88)=7, row 9 gives inset 1, and the middle band is 100x40.
    const double rx = region->ellipseWidth / 2.0;
    const double ry = region->ellipseHeight / 2.0;
    // The cap at half the height keeps the top and bottom bands from overlapping. A zero ellipse
    // gives no corner rows and a single rectangle.
    const int cornerRows = std::min(static_cast<int>(std::ceil(ry)), rc.Height() / 2);
    cairo_region_t* shape = cairo_region_create();
    auto insetAt = [&](int row) {
      if (ry <= 0 || rx <= 0) return 0;
      const double dy = (ry - row - 0.5) / ry;
      return static_cast<int>(std::ceil(rx * (1 - std::sqrt(std::max(0.0, 1 - dy * dy)))));
    };
    for (int row = 0; row < cornerRows; ++row) {
      const int inset = insetAt(row);
      const cairo_rectangle_int_t top{rc.left + inset, rc.top + row, rc.Width() - 2 * inset, 1};
      const cairo_rectangle_int_t bottom{rc.left + inset, rc.bottom - 1 - row, rc.Width() - 2 * inset, 1};
      cairo_region_union_rectangle(shape, &top);
      cairo_region_union_rectangle(shape, &bottom);
    }
    const cairo_rectangle_int_t middle{rc.left, rc.top + cornerRows, rc.Width(), rc.Height() - 2 * cornerRows};
    cairo_region_union_rectangle(shape, &middle);
    gtk_widget_shape_combine_region(r.widget, shape);
    cairo_region_destroy(shape);
    return TRUE_;
  });
}

BOOL SetLayeredWindowAttributes(HWND hwnd, DWORD, unsigned char alpha, DWORD flags) {
  return detail::OnOwnerThread(hwnd, [alpha, flags](WindowRecord& r) -> BOOL {
    if (!r.widget || !(flags & LWA_ALPHA)) return FALSE_;
    // The colorKey is ignored and only LWA_ALPHA is honoured. For example, alpha 128 gives an
    // opacity of about 0.502.
    gtk_widget_set_opacity(r.widget, alpha / 255.0);
    return TRUE_;
  });
}

RECT GetWorkArea() { return MonitorRect(true); }

BOOL SystemParametersInfoW(UINT action, RECT* rect) {
  // Only SPI_GETWORKAREA is handled. The call also fails for a null rect, or when the work area
  // came back with a width of 0 or less.
  if (action != SPI_GETWORKAREA || !rect) return FALSE_;
  *rect = GetWorkArea();
  return rect->Width() > 0 ? TRUE_ : FALSE_;
}

double GetDpiScale() {
  double scale = 1.0;
  detail::CallOnMainThread([&scale]() -> LRESULT {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return 0;
    // For example, 120 dpi gives 1.25. A resolution that is not positive leaves the scale at 1.0.
    const double dpi = gdk_screen_get_resolution(screen);
    if (dpi > 0) scale = dpi / 96.0;
    return 1;
  });
  return scale;
}

}  // namespace win32
