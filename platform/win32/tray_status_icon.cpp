// The tray icon as a GtkStatusIcon, for desktops with an XEmbed tray manager.
// GtkStatusIcon is deprecated in GTK 3, but it is the one API that reports the
// clicks themselves.
#include <gdk/gdkx.h>

#include "win32/message_codes.h"
#include "win32/internal/tray_backend.h"

namespace win32::detail {
namespace {

// Maps a GDK button event to the Windows mouse message a tray owner expects. For example, button 3
// with GDK_2BUTTON_PRESS gives WM_RBUTTONDBLCLK. Buttons above 3 and other event types, such as
// GDK_3BUTTON_PRESS, give 0, which OnButton drops.
UINT MouseMessage(const GdkEventButton& event) {
  const bool press = event.type == GDK_BUTTON_PRESS;
  const bool twice = event.type == GDK_2BUTTON_PRESS;
  const bool release = event.type == GDK_BUTTON_RELEASE;
  switch (event.button) {
    case 1:
      return press ? WM_LBUTTONDOWN : twice ? WM_LBUTTONDBLCLK : release ? WM_LBUTTONUP : 0;
    case 2:
      return press ? WM_MBUTTONDOWN : twice ? WM_MBUTTONDBLCLK : release ? WM_MBUTTONUP : 0;
    case 3:
      return press ? WM_RBUTTONDOWN : twice ? WM_RBUTTONDBLCLK : release ? WM_RBUTTONUP : 0;
    default:
      return 0;
  }
}

// The warnings are silenced for the whole class because every GtkStatusIcon call inside it is
// deprecated in GTK 3.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class StatusIconBackend : public TrayBackend {
 public:
  // Press and release both go to OnButton with this as user data, and the icon is shown at once.
  // Its image and tip are set later through SetImage and SetTip.
  explicit StatusIconBackend(TrayEventSink sink) : sink_(std::move(sink)) {
    icon_ = gtk_status_icon_new();
    for (const char* signal : {"button-press-event", "button-release-event"}) {
      g_signal_connect(icon_, signal, G_CALLBACK(&StatusIconBackend::OnButton), this);
    }
    gtk_status_icon_set_visible(icon_, TRUE_);
  }
  // The handlers, found by their this user data, are disconnected first, so a click during
  // teardown cannot reach sink_ after the object is gone.
  ~StatusIconBackend() override {
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE_);
    g_object_unref(icon_);
  }
  void SetImage(GdkPixbuf* image) override { gtk_status_icon_set_from_pixbuf(icon_, image); }
  void SetTip(const std::string& tip) override { gtk_status_icon_set_tooltip_text(icon_, tip.c_str()); }

 private:
  static gboolean OnButton(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
    // A zero message, meaning an unknown button or event type, is still swallowed by the TRUE_
    // below but never reaches the sink.
    if (const UINT message = MouseMessage(*event)) static_cast<StatusIconBackend*>(self)->sink_(message);
    return TRUE_;  // no "activate" or "popup-menu" of GTK's own
  }

  TrayEventSink sink_;
  GtkStatusIcon* icon_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

// Answers true only on an X11 display where some client owns the tray selection of the default
// screen; on screen 0 that selection is _NET_SYSTEM_TRAY_S0. Any non-X11 display answers false.
bool HasXEmbedTray() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkScreen* screen = gdk_display_get_default_screen(display);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const int number = gdk_x11_screen_get_screen_number(screen);
  G_GNUC_END_IGNORE_DEPRECATIONS
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(number);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
}

std::unique_ptr<TrayBackend> MakeStatusIconBackend(TrayEventSink sink) {
  // Without a tray manager, no icon is made and the caller gets null.
  if (!HasXEmbedTray()) return nullptr;
  return std::make_unique<StatusIconBackend>(std::move(sink));
}

}  // namespace win32::detail
