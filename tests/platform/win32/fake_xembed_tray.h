#pragma once
// A minimal XEmbed tray manager for tests: owns the tray selection of screen 0
// and embeds every icon that asks to dock into a socket of its own window.
#include <gtk/gtkx.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

#include "support/x_client.h"
#include "win32/window_handles.h"

namespace testing_support {

class FakeTray {
 public:
  // The tray's window at `place` on the screen.
  explicit FakeTray(win32::POINT place = {600, 400}) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_move(GTK_WINDOW(window_), place.x, place.y);
    socket_ = gtk_socket_new();
    gtk_widget_set_size_request(socket_, 48, 48);
    gtk_container_add(GTK_CONTAINER(window_), socket_);
    gtk_widget_show_all(window_);
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    display_ = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
    opcode_ = XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False);
    gdk_window_add_filter(gdkWindow, &FakeTray::Filter, this);
    XSetSelectionOwner(display_, XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False), GDK_WINDOW_XID(gdkWindow),
                       CurrentTime);
    XSync(display_, False);
  }
  ~FakeTray() {
    gdk_window_remove_filter(gtk_widget_get_window(window_), &FakeTray::Filter, this);
    gtk_widget_destroy(window_);  // gives up the selection
  }
  bool Docked() const { return docked_; }
  // Whether a click at IconCenter() reaches the docked icon: the window
  // manager has mapped the tray's window, and the icon's window is mapped
  // inside the socket. On a busy machine either can come well after Docked().
  bool IconShown() const {
    if (!docked_) return false;
    const win32::POINT at = IconCenter();
    const std::vector<unsigned long> path = WindowsUnder(at.x, at.y);
    const auto socket = std::find(path.begin(), path.end(), GDK_WINDOW_XID(gtk_widget_get_window(socket_)));
    return socket != path.end() && socket + 1 != path.end();
  }
  // The middle of the embedded icon on the screen.
  win32::POINT IconCenter() const {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(socket_), &x, &y);
    GtkAllocation a;
    gtk_widget_get_allocation(socket_, &a);
    return {x + a.x + a.width / 2, y + a.y + a.height / 2};
  }

 private:
  static GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<FakeTray*>(data);
    const auto* event = static_cast<XEvent*>(xevent);
    if (event->type == ClientMessage && event->xclient.message_type == self->opcode_ &&
        event->xclient.data.l[1] == 0 /* SYSTEM_TRAY_REQUEST_DOCK */) {
      gtk_socket_add_id(GTK_SOCKET(self->socket_), static_cast<Window>(event->xclient.data.l[2]));
      self->docked_ = true;
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  GtkWidget* window_;
  GtkWidget* socket_;
  Display* display_;
  Atom opcode_;
  bool docked_ = false;
};

}  // namespace testing_support
